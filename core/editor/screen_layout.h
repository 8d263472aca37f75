// Where the editor's texts stand on the screen: rows and columns, 0-based.
#pragma once

#include <stdint.h>

#include "core/editor/screen_texts.h"
#include "core/terminal/screen.h"
#include "core/terminal/text_builder.h"

constexpr int16_t title_row = 0;
constexpr int16_t header_row = 2;
// A failed transfer of disk 0x80: its text, then the extended-error line.
constexpr int16_t device_error_row = 2;
constexpr int16_t extended_error_row = 4;

// The listing: partitions 1 to 16 on rows 3 to 18, in one column of rows
// from column 18 with 16 or fewer partitions; with more, partitions 17 to 32
// stand beside them. The two columns share the 80 columns of the screen: a
// right-hand row from column 43 ends at column 76 with a 5-digit size and
// at column 79 with an 8-digit one, more than any disk addressed by
// cylinder, head and sector holds (1024 x 256 x 63 sectors are 8257536 kB).
constexpr int16_t rows_per_column = 16;
constexpr int16_t one_column_at = 18;
constexpr int16_t left_column_at = 3;
constexpr int16_t right_column_at = 43;
// Each header stands this many columns left of its rows.
constexpr int16_t header_indent = 3;

// The fields of a listing row, in columns from the row's start: the
// partition number right-aligned in two, the status mark, the 5-character
// type name, the drive letter with its colon (an extended row's "D:..."
// starts one column earlier), the size right-aligned in five or more.
constexpr int16_t number_width = 2;
constexpr int16_t status_column = 10;
constexpr int16_t type_name_column = 15;
constexpr int16_t type_name_width = 5;
constexpr int16_t letter_column = 23;
constexpr int16_t extended_letter_column = 22;
constexpr int16_t letter_width = 2; // "D:"
constexpr const char *extended_letter_tail = ":...";
constexpr int16_t size_column = 29;
constexpr int16_t size_width = 5;

inline int16_t listing_row(int16_t n) {
  return static_cast<int16_t>(n <= rows_per_column ? n + 2 : n + 2 - rows_per_column);
}
inline int16_t listing_column(int16_t part_count, int16_t n) {
  if (part_count <= rows_per_column)
    return one_column_at;
  return n <= rows_per_column ? left_column_at : right_column_at;
}

// Every message of the dialogue stands here; the next answer clears it.
constexpr int16_t message_row = screen_rows - 1; // row 23

// The dialogue: the selection prompt on prompt_row, the new-type prompt on
// the row below it, the new-ZAN and previous-type prompts on the row after.
inline int16_t prompt_row_for(int16_t part_count) {
  return part_count >= 16 ? 20 : static_cast<int16_t>(part_count + 5);
}

constexpr int16_t columns_of(const char *text) { return static_cast<int16_t>(text_length(text)); }

// Where `word` begins in `text`, -1 when it is not there.
constexpr int16_t column_of(const char *text, const char *word) {
  for (int16_t at = 0; text[at] != 0; ++at) {
    int16_t i = 0;
    while (word[i] != 0 && text[at + i] == word[i])
      ++i;
    if (word[i] == 0)
      return at;
  }
  return -1;
}

// True when the row columns [first, first + width) lie under `word` of the
// header, which stands header_indent columns further left.
constexpr bool under_header_word(int16_t first, int16_t width, const char *word) {
  return column_of(header_text, word) >= 0 &&
         column_of(header_text, word) <= first + header_indent &&
         first + width + header_indent <= column_of(header_text, word) + columns_of(word);
}
// Each field of a row stands under its header word; the size field fills
// "kByte" exactly.
static_assert(under_header_word(0, number_width, "Partition"));
static_assert(under_header_word(status_column, 1, "Status"));
static_assert(under_header_word(letter_column, 1, "Geraet"));
static_assert(under_header_word(extended_letter_column, 1, "Geraet"));
static_assert(column_of(header_text, "Typ") >= type_name_column + header_indent &&
                  column_of(header_text, "Typ") + columns_of("Typ") <=
                      type_name_column + type_name_width + header_indent,
              "the type name stands around \"Typ\"");
static_assert(size_column + header_indent == column_of(header_text, "kByte") &&
              size_width == columns_of("kByte"));
// The letter with its colon, or with its tail, leaves a gap before the size.
static_assert(letter_column + letter_width < size_column);
static_assert(extended_letter_column + 1 + columns_of(extended_letter_tail) < size_column);
// A question's answer part stands one column after its opening text.
constexpr int16_t selection_answer_at = columns_of(selection_text) + 1;
constexpr int16_t new_type_choices_at = columns_of(new_type_text) + 1;
constexpr int16_t new_type_answer_with_zan_at =
    new_type_choices_at + columns_of(zan_choice_text) + columns_of(unit_choices_text);
constexpr int16_t new_type_answer_at = new_type_choices_at + columns_of(unit_choices_text);
constexpr int16_t previous_type_answer_at = columns_of(previous_type_text) + 1;
