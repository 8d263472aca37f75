// What is wrong with a disk's table of entries, found before the table is
// trusted: the findings only, in numbers; the hosted program puts them into
// words. Nothing here refuses a disk: a finding is a warning.
#pragma once

#include <stdint.h>

// The size of a disk in the unit of an entry's start and count, as a 64-bit
// count held in two halves; known is false where the platform cannot tell.
struct disk_extent {
  bool known;
  uint32_t high, low;
};

enum class table_finding_kind : uint8_t {
  // More than one of entries 1 to 4 active (boot indicator 0x80), disk 0x80
  // only: `entries` has bit k set for each active entry k.
  active_entries,
  // Type 0xEE in entry `entry` (1 to 4): the sector is a GPT's protective
  // table, and the disk's partitions are in the GPT.
  protective_gpt,
  // Disk 0x80 without 0x55 at 0x1FE and 0xAA at 0x1FF: a PC BIOS does not
  // boot it.
  no_boot_signature,
  // The sectors of `entry` and of `other` (other < entry) share a sector.
  overlap,
  // `entry` (5 to 16) lies wholly inside `other` (1 to 4).
  inside,
  // `entry` reaches past the end of the disk.
  past_end,
};

struct table_finding {
  table_finding_kind what;
  uint8_t entry;
  uint8_t other;
  uint16_t entries;
};

// One finding of each kind that concerns one entry at most, per entry, and
// three of the whole sector.
constexpr int16_t max_table_findings = 3 + 2 * 16;

struct table_findings {
  int16_t count;
  table_finding found[max_table_findings];
};

// The type of a GPT's protective entry.
constexpr uint8_t type_protective_gpt = 0xEE;

// Checks the `entries` entries (4 or 16) of `sector`, the first sector of
// BIOS disk `drive`, against each other and against `size`. An entry takes
// part in the overlap, inside and past-end checks only when its type is not
// 0 and its count not 0; each entry is said to overlap only the first
// earlier entry it shares sectors with, and an entry that lies inside one of
// entries 1 to 4 is said to lie inside it rather than to overlap it.
void check_table(const uint8_t *sector, uint8_t drive, int16_t entries, const disk_extent &size,
                 table_findings &out);

// Bytes 8 to 11 of entry k (1 to 16) of a sector: its first sector; bytes 12
// to 15: its count.
uint32_t entry_first_sector(const uint8_t *sector, int16_t k);
uint32_t entry_count(const uint8_t *sector, int16_t k);

// The offset of entry k (1 to 16) in its sector: entries 1 to 4 at 0x1BE,
// entries 5 to 16 downwards from 0x0EC.
int16_t entry_offset_in_sector(int16_t k);
