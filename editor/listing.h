// Start-up probe of the unit driver and the partition listing.
#pragma once

#include "editor/partition_types.h"

#include <stdint.h>

extern uint8_t unit_reply[2];     // the unit driver's reply: first unit's letter, 0
extern uint8_t first_unit_letter; // 0 when no request succeeded
extern int16_t active_index;      // last listed partition with a nonzero boot indicator
extern uint8_t zan_type;          // type byte of the last listed ZAN partition, or 0

// What one listing row shows of a partition.
enum class row_form : uint8_t { full, extended, number_only };
struct row_description {
  char status_mark;      // 'A' for a nonzero boot indicator, else ' '
  const char *type_name; // 5 characters; null for a number-only row
  row_form form;
  uint32_t size_kb;
  partition_role role;
};

// The drive letter a row shows when the running unit letter is no printable
// character, as when no unit driver answered the probe.
constexpr char no_unit_letter = '?';

// The 5-character type name a listing row shows; null for a number-only row.
const char *role_type_name(partition_role role);
// The drive letter a listing row shows while the running unit letter is
// `unit_letter`: C for a ZAN partition, D for an extended one, the running
// letter (or no_unit_letter) for read-only, write/read and special
// partitions, 0 for a number-only row.
char row_drive_letter(partition_role role, uint8_t unit_letter);

void probe_units();
// Points part_ref n at the entry at `offset`, updates active_index and
// zan_type, and returns what the row shows.
row_description describe_entry(int16_t n, int16_t offset);
void draw_listing();
// Row and column of the listing row of partition n.
int16_t listing_row(int16_t n);
int16_t listing_column(int16_t n);

void reset_listing();
