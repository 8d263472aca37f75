#include "editor/listing.h"

#include "editor/partition_types.h"
#include "partitions/boot_sectors.h"
#include "platform/services.h"
#include "terminal/line_buffer.h"
#include "terminal/number_format.h"
#include "terminal/screen.h"

uint8_t unit_reply[2];
uint8_t first_unit_letter;
int16_t active_index;
uint8_t zan_type;

void probe_units() {
  // Drives 1 (A:) to 26 (Z:); the first whose driver answers with a zero
  // second byte is the unit driver.
  for (uint8_t drive = 1; drive <= 26; ++drive) {
    bool refused = receive_control_data(drive, unit_reply, 2);
    if (!refused && unit_reply[1] == 0)
      break;
  }
  first_unit_letter = unit_reply[0];
}

const char *role_type_name(partition_role role) {
  // In the order of partition_role.
  static const char *const names[] = {nullptr, " ZAN ", "E.ZAN", " R-O ", " W/R ", "S.PAR"};
  return names[static_cast<uint8_t>(role)];
}

char row_drive_letter(partition_role role, uint8_t unit_letter) {
  if (role == partition_role::none)
    return 0;
  if (role == partition_role::zan)
    return 'C';
  if (role == partition_role::extended_zan)
    return 'D';
  // A placeholder where the running letter is no printable character (no
  // unit driver answered: it counts from 0).
  return unit_letter > ' ' && unit_letter < 0x7F ? static_cast<char>(unit_letter) : no_unit_letter;
}

row_description describe_entry(int16_t n, int16_t offset) {
  uint8_t *entry = boot_sectors + offset;
  part_ref[n - 1] = partition_ref{entry + entry_boot_indicator, entry + entry_type};

  uint8_t type = entry[entry_type];
  partition_role role = role_of_type(type);
  row_description row{' ', role_type_name(role), row_form::number_only, entry_sectors(offset) / 2,
                      role};
  if (entry[entry_boot_indicator] != 0) {
    row.status_mark = 'A';
    active_index = n;
  }
  if (role == partition_role::zan)
    zan_type = type;
  if (row.type_name)
    row.form = role == partition_role::extended_zan ? row_form::extended : row_form::full;
  return row;
}

int16_t listing_row(int16_t n) { return static_cast<int16_t>(n <= 16 ? n + 2 : n - 14); }

// Two columns share the 80 columns of the screen: a right-hand row from
// column 43 ends at column 76 with a 5-digit size and at column 79 with an
// 8-digit one, more than any disk addressed by cylinder, head and sector
// holds (1024 x 256 x 63 sectors are 8257536 kB).
int16_t listing_column(int16_t n) {
  if (part_count <= 16)
    return 18;
  return n <= 16 ? 3 : 43;
}

namespace {

// Formats the row of partition n into line_buffer.
void format_row(int16_t n, const row_description &row, char letter) {
  text_builder text(line_buffer, line_buffer_size);
  text.put_unsigned_right(static_cast<uint32_t>(n), 2);
  if (row.form == row_form::number_only)
    return;
  text.put_repeated(' ', 8);
  text.put_char(row.status_mark);
  text.put_repeated(' ', 4);
  text.put_text(row.type_name);
  if (row.form == row_form::extended) {
    text.put_text("  D:...  ");
  } else {
    text.put_repeated(' ', 3);
    text.put_char(letter);
    text.put_char(':');
    text.put_repeated(' ', 4);
  }
  text.put_unsigned_right(row.size_kb, 5);
}

} // namespace

void draw_listing() {
  uint8_t unit_letter = first_unit_letter;
  for (int16_t n = 1; n <= part_count; ++n) {
    row_description row = describe_entry(n, entry_offset(n));
    // ZAN partitions are always C:; read-only, write/read and special
    // partitions show the running unit letter.
    format_row(n, row, row_drive_letter(row.role, unit_letter));
    put_text(listing_row(n), listing_column(n), line_buffer, attr_none);
    if (advances_unit_letter(row.role))
      ++unit_letter;
  }
}

void reset_listing() {
  unit_reply[0] = unit_reply[1] = 0;
  first_unit_letter = 0;
  active_index = 0;
  zan_type = 0;
}
