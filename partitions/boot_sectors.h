// The first sectors of BIOS hard disks 0x80 and 0x81, held in memory for the
// whole run, and the numbering of their partitions in one sequence.
#pragma once

#include <stdint.h>

constexpr uint16_t sector_size = 512;
constexpr uint8_t first_disk = 0x80;
constexpr uint8_t second_disk = 0x81;
constexpr uint8_t op_read = 2;  // BIOS disk function: read sectors
constexpr uint8_t op_write = 3; // BIOS disk function: write sectors

// Layout marker, the little-endian word at 0x0FC of a sector.
constexpr uint16_t layout_marker_offset = 0x0FC;
constexpr uint16_t marker_4_entries = 0x55AA;
constexpr uint16_t marker_16_entries = 0x60AA;

// Bytes of a 16-byte partition entry that the editor uses.
constexpr uint16_t entry_boot_indicator = 0;
constexpr uint16_t entry_type = 4;
constexpr uint16_t entry_sector_count = 12; // 32 bits, little-endian

constexpr int16_t max_partitions = 32;

// Bytes 0..511: disk 0x80; bytes 512..1023: disk 0x81.
extern uint8_t boot_sectors[2 * sector_size];

extern int16_t part_count;       // partitions over both disks: 4, 8, 16, 20 or 32
extern int16_t first_disk_count; // partitions of disk 0x80: 4 or 16
extern int16_t disks_read;       // sectors read and recognised: 0 to 2

// The two bytes of partition n's entry that a change may touch.
struct partition_ref {
  uint8_t *boot_indicator;
  uint8_t *type;
};
// Entry n - 1 belongs to partition number n; set by every listing pass.
extern partition_ref part_ref[max_partitions];

// Reads (op_read) or writes (op_write) one disk's sector; 0 on success, -1
// when the transfer failed or a read brought an unrecognised layout marker.
// Failures of disk 0x80 are shown on the screen; those of 0x81 are silent.
int16_t transfer_boot_sector(uint8_t op, uint8_t drive);

// Counts the partitions of the sector just read into drive's image, by its
// layout marker; 0, or -1 when the marker is not recognised (then nothing is
// counted). Shows nothing.
int16_t count_partitions(uint8_t drive);

// What row 2 shows when disk 0x80 carries neither layout marker.
constexpr const char *unknown_disk_text = "Unbekannter Festplattentyp !";

// Writes disk 0x80, and disk 0x81 when its sector was read and recognised.
void write_back();

// Offset of partition n's entry in boot_sectors (n = 1 to part_count).
int16_t entry_offset(int16_t n);

// The 32-bit sector count of the entry at `offset` in boot_sectors.
uint32_t entry_sectors(int16_t offset);

// Zeroes the images, the counters and the references.
void reset_boot_sectors();
