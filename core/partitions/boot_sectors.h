// The first sectors of BIOS hard disks 0x80 and 0x81, held in memory for the
// whole run, the numbering of their partitions in one sequence, and the
// partition index: where each partition's entry lies and which type the ZAN
// partition carries. Nothing here writes to the screen: every operation
// tells its outcome to the caller.
#pragma once

#include <stdint.h>

#include "platform/services.h"

// Layout marker, the little-endian word at 0x0FC of a sector.
constexpr uint16_t layout_marker_offset = 0x0FC;
constexpr uint16_t marker_4_entries = 0x55AA;
constexpr uint16_t marker_16_entries = 0x60AA;

inline uint16_t layout_marker(const uint8_t *sector) {
  return static_cast<uint16_t>(sector[layout_marker_offset] | sector[layout_marker_offset + 1]
                                                                  << 8);
}

// The entries a disk has by its layout marker: 4 or 16; 0 for a marker of
// neither layout, whose disk is not recognised.
inline int16_t entries_for_marker(uint16_t marker) {
  switch (marker) {
  case marker_4_entries:
    return 4;
  case marker_16_entries:
    return 16;
  default:
    return 0;
  }
}

// Bytes of a 16-byte partition entry that the editor uses.
constexpr uint16_t entry_boot_indicator = 0;
constexpr uint16_t entry_type = 4;
constexpr uint16_t entry_sector_count = 12; // 32 bits, little-endian

constexpr int16_t max_partitions = 32;

// Partitions 1 to 4 are disk 0x80's entries 1 to 4, the standard table a
// PC's boot code reads; they lie at the same offsets in both layouts.
constexpr uint16_t standard_table = 0x1BE;
constexpr uint16_t table_entry_size = 16;

// The two bytes of partition n's entry that a change may touch, as offsets
// in boot_sectors: a copy of the table refers to its own sectors.
struct partition_ref {
  uint16_t boot_indicator;
  uint16_t type;
};

// Plain data, zero before the first read.
struct partition_table {
  int16_t part_count;       // partitions over both disks: 4, 8, 16, 20 or 32
  int16_t first_disk_count; // partitions of disk 0x80: 4 or 16
  int16_t disks_read;       // sectors read and recognised: 0 to 2
  uint8_t zan_type;         // type byte of the last ZAN partition, or 0
  // Entry n - 1 belongs to partition number n.
  partition_ref part_ref[max_partitions];
  // Bytes 0..511: disk 0x80; bytes 512..1023: disk 0x81.
  uint8_t boot_sectors[2 * sector_size];

  // The boot indicator and the type byte of partition n.
  uint8_t &boot_of(int16_t n);
  uint8_t &type_of(int16_t n);
  uint8_t boot_of(int16_t n) const { return const_cast<partition_table *>(this)->boot_of(n); }
  uint8_t type_of(int16_t n) const { return const_cast<partition_table *>(this)->type_of(n); }
};

enum class transfer_outcome : uint8_t { done, disk_failed, unknown_layout };

// Reads (op_read) or writes (op_write) one disk's sector; `disk` receives
// the disk call as it returned. A recognised read adds the disk's
// partitions to the numbering and the index.
transfer_outcome transfer_boot_sector(partition_table &t, uint8_t op, uint8_t drive,
                                      disk_status &disk);

// Counts the partitions of the sector that lies in drive's image by its
// layout marker, adds them to the numbering and the index; false when the
// marker is not recognised (then nothing is counted).
bool count_and_index_partitions(partition_table &t, uint8_t drive);

// Offset of partition n's entry in boot_sectors (n = 1 to part_count).
int16_t entry_offset(const partition_table &t, int16_t n);

// The 32-bit sector count of partition n's entry.
uint32_t entry_sectors(const partition_table &t, int16_t n);

// The entries among partitions 1 to 4 whose boot indicator is nonzero, as a
// PC's boot code takes them: it boots such an entry only when it is the one
// there is. Their numbers go to `entries` (room for 4) in order; returns
// how many there are.
int16_t active_boot_entries(const partition_table &t, int16_t *entries);

// The partition disk 0x80 boots: the one entry among 1 to 4 whose boot
// indicator is nonzero; 0 when none is or several are.
int16_t booted_entry(const partition_table &t);

// A size in KiB, high * 2^32 + low: 0xFFFFFFFF sectors of 4096 bytes are
// 2^34 KiB, past 32 bits.
struct kib_size {
  uint32_t low;
  uint16_t high;
};

// `sectors` sectors of `sector_units` x 512 bytes in KiB: half the count
// for 512-byte sectors, the count shifted left by one less than the units'
// power of two for larger ones (sector_units a power of two, 1 to 128;
// another value counts as the power of two below it, 0 as 1). Only 32-bit
// shifts: the core has no 64-bit arithmetic.
kib_size sectors_in_kib(uint32_t sectors, uint8_t sector_units);

// Points part_ref at every partition's entry and notes the last ZAN type in
// numbering order. Where none is found the earlier value stays. Run after
// every read and every change.
void update_partition_index(partition_table &t);
