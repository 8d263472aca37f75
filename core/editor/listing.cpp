#include "core/editor/listing.h"

#include "core/editor/editor_state.h"
#include "core/editor/screen_layout.h"
#include "core/editor/screen_texts.h"
#include "core/partitions/unit_letter.h"
#include "core/terminal/line_buffer.h"
#include "core/terminal/screen.h"
#include "core/terminal/text_builder.h"

row_description describe_entry(const partition_table &t, int16_t n, uint8_t sector_units) {
  row_description row{' ', nullptr, row_form::number_only,
                      sectors_in_kib(entry_sectors(t, n), sector_units)};
  if (is_marked_active(t.boot_of(n)))
    row.status_mark = 'A';
  if (const partition_type *info = type_info(t.type_of(n))) {
    row.type_name = info->type_name;
    row.form = info->form;
  }
  return row;
}

char row_drive_letter(uint8_t type, uint8_t unit_letter) {
  const partition_type *info = type_info(type);
  // The 0 is never printed: describe_entry leaves such a row number_only, and format_row stops
  // before the letter.
  if (info == nullptr)
    return 0;
  if (info->letter != 0)
    return info->letter;
  // No unit driver answered: the running letter counts from 0.
  return unit_letter > ' ' && unit_letter < 0x7F ? static_cast<char>(unit_letter) : no_unit_letter;
}

void draw_header() {
  int16_t count = editor.partitions.part_count;
  put_text(header_row, static_cast<int16_t>(listing_column(count, 1) - header_indent), header_text,
           attr_none);
  if (count > rows_per_column)
    put_text(header_row, static_cast<int16_t>(right_column_at - header_indent), header_text,
             attr_none);
}

namespace {

// Formats the row of partition n into line_buffer.
void format_row(int16_t n, const row_description &row, char letter) {
  text_builder text(line_buffer, line_buffer_size);
  text.put_unsigned_right(static_cast<uint32_t>(n), number_width);
  if (row.form == row_form::number_only)
    return;
  // The gaps between the fields, from their columns; the number has its two.
  text.put_repeated(' ', status_column - number_width);
  text.put_char(row.status_mark);
  text.put_repeated(' ', type_name_column - status_column - 1);
  text.put_text(row.type_name);
  const int16_t type_name_end = type_name_column + type_name_width;
  if (row.form == row_form::extended) {
    text.put_repeated(' ', extended_letter_column - type_name_end);
    text.put_char(letter);
    text.put_text(extended_letter_tail);
    text.put_repeated(' ',
                      size_column - extended_letter_column - 1 - columns_of(extended_letter_tail));
  } else {
    text.put_repeated(' ', letter_column - type_name_end);
    text.put_char(letter);
    text.put_char(':');
    text.put_repeated(' ', size_column - letter_column - letter_width);
  }
  // A size wider than the field takes the room it needs; only sectors of
  // more than 1024 bytes take it past 32 bits.
  if (row.size.high == 0)
    text.put_unsigned_right(row.size.low, size_width);
  else
    text.put_wide_unsigned_right(row.size.high, row.size.low, size_width);
}

} // namespace

void draw_listing() {
  const partition_table &t = editor.partitions;
  uint8_t letters[max_partitions];
  unit_letters(t, editor.first_unit_letter, letters);
  for (int16_t n = 1; n <= t.part_count; ++n) {
    // Asked for each row: where the platform's answer is a constant (the DOS
    // program's 1), the size's arithmetic folds away.
    const uint8_t drive = n > t.first_disk_count ? second_disk : first_disk;
    format_row(n, describe_entry(t, n, disk_sector_units(drive)),
               row_drive_letter(t.type_of(n), letters[n - 1]));
    put_text(listing_row(n), listing_column(t.part_count, n), line_buffer, attr_none);
  }
}
