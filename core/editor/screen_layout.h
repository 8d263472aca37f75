// Where the editor's texts stand on the screen: rows and columns, 0-based.
#pragma once

#include <stdint.h>

#include "core/editor/dialogue_texts.h"
#include "core/terminal/screen.h"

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

inline int16_t listing_row(int16_t n) {
  return static_cast<int16_t>(n <= rows_per_column ? n + 2 : n + 2 - rows_per_column);
}
inline int16_t listing_column(int16_t part_count, int16_t n) {
  if (part_count <= rows_per_column)
    return one_column_at;
  return n <= rows_per_column ? left_column_at : right_column_at;
}

// The dialogue: the selection prompt on prompt_row, the new-type prompt on
// the row below it, the new-ZAN and previous-type prompts on the row after.
inline int16_t prompt_row_for(int16_t part_count) {
  return part_count >= 16 ? 20 : static_cast<int16_t>(part_count + 5);
}

constexpr int16_t columns_of(const char *text) {
  int16_t n = 0;
  while (text[n] != 0)
    ++n;
  return n;
}
// A question's answer part stands one column after its opening text.
constexpr int16_t selection_answer_at = columns_of(selection_text) + 1;
constexpr int16_t new_type_choices_at = columns_of(new_type_text) + 1;
constexpr int16_t new_type_answer_with_zan_at =
    new_type_choices_at + columns_of(zan_choice_text) + columns_of(unit_choices_text);
constexpr int16_t new_type_answer_at = new_type_choices_at + columns_of(unit_choices_text);
constexpr int16_t previous_type_answer_at = columns_of(previous_type_text) + 1;
