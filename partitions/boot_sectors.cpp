/*
 * Loads, counts and writes back the boot sectors of up to two hard disks through one shared
 * buffer. A successful read goes straight on to the count, which adds to running totals, and
 * entry_offset uses these to turn a partition number into a buffer offset. Disk 0x80 has to be
 * read first, and reset_boot_sectors has to run before another round of reads.
 */
#include "partitions/boot_sectors.h"

#include "partitions/device_error.h"
#include "platform/services.h"
#include "terminal/screen.h"

uint8_t boot_sectors[2 * sector_size];
int16_t part_count;
int16_t first_disk_count;
int16_t disks_read;
partition_ref part_ref[max_partitions];

namespace {

uint16_t layout_marker(const uint8_t *image) {
  return static_cast<uint16_t>(image[layout_marker_offset] | image[layout_marker_offset + 1] << 8);
}

} // namespace

int16_t transfer_boot_sector(uint8_t op, uint8_t drive) {
  // The low bit of the BIOS drive number chooses the image.
  uint8_t *image = boot_sectors + sector_size * (drive & 1);
  disk_status status = disk_transfer(op, drive, image);
  if (status.ax != 0) {
    if (drive == first_disk)
      show_device_error(status.ax, status.carry);
    return -1;
  }
  // A write ends here, since counting again would add the same partitions to part_count twice.
  if (op == op_write)
    return 0;
  if (count_partitions(drive) != 0) {
    if (drive == first_disk)
      put_text(2, 0, unknown_disk_text, attr_message);
    return -1;
  }
  return 0;
}

int16_t count_partitions(uint8_t drive) {
  int16_t count;
  switch (layout_marker(boot_sectors + sector_size * (drive & 1))) {
  case marker_4_entries:
    count = 4;
    break;
  case marker_16_entries:
    count = 16;
    break;
  default:
    return -1;
  }
  part_count = static_cast<int16_t>(part_count + count);
  ++disks_read;
  // The running total is this disk's own count only while nothing was counted before it.
  if (drive == first_disk)
    first_disk_count = part_count;
  return 0;
}

void write_back() {
  transfer_boot_sector(op_write, first_disk);
  // A disk whose sector was not read and recognised is never written.
  if (disks_read == 2)
    transfer_boot_sector(op_write, second_disk);
}

// With 4 partitions on disk 0x80, n = 6 gives disk 1 and k = 2: 0x1AE + 32 = 0x1CE, plus 512 makes
// 0x3CE.
int16_t entry_offset(int16_t n) {
  int16_t disk = 0;
  int16_t k = n;
  if (n > first_disk_count) {
    disk = 1;
    k = static_cast<int16_t>(n - first_disk_count);
  }
  // Entries 1-4 are the standard table at 0x1BE; entries 5-16 run
  // downwards from 0x0EC.
  int16_t in_sector =
      k <= 4 ? static_cast<int16_t>(0x1AE + 16 * k) : static_cast<int16_t>(0x13C - 16 * k);
  return static_cast<int16_t>(sector_size * disk + in_sector);
}

// Each byte is widened before its shift, so a top byte of 0x80 or more stays clear of int's sign
// bit.
uint32_t entry_sectors(int16_t offset) {
  const uint8_t *count = boot_sectors + offset + entry_sector_count;
  return static_cast<uint32_t>(count[0]) | static_cast<uint32_t>(count[1]) << 8 |
         static_cast<uint32_t>(count[2]) << 16 | static_cast<uint32_t>(count[3]) << 24;
}

void reset_boot_sectors() {
  for (uint16_t i = 0; i < sizeof boot_sectors; ++i)
    boot_sectors[i] = 0;
  for (int16_t n = 0; n < max_partitions; ++n)
    part_ref[n] = partition_ref{nullptr, nullptr};
  part_count = 0;
  first_disk_count = 0;
  disks_read = 0;
}
