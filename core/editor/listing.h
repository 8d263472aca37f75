// The partition listing: the header and one row per partition, drawn from
// the images and the partition index as they stand.
#pragma once

#include <stdint.h>

#include "core/partitions/boot_sectors.h"
#include "core/partitions/partition_types.h"

// What one listing row shows of a partition.
struct row_description {
  char status_mark;      // 'A' for a nonzero boot indicator, else ' '
  const char *type_name; // 5 characters; null for a number-only row
  row_form form;
  kib_size size; // the sector count in KiB
};

// The drive letter a row shows when the running unit letter is no printable
// character, as when no unit driver answered the probe.
constexpr char no_unit_letter = '?';

// Partition n as a row, its size in KiB from sectors of `sector_units` x
// 512 bytes (its disk's disk_sector_units).
row_description describe_entry(const partition_table &t, int16_t n, uint8_t sector_units);
// The drive letter of a row of type `type` while the running unit letter is
// `unit_letter`: a fixed letter, the running one (or no_unit_letter where it
// is no printable character), 0 for a number-only row.
char row_drive_letter(uint8_t type, uint8_t unit_letter);
// Once at start-up: one header, or two side by side beyond 16 partitions.
void draw_header();
void draw_listing();
