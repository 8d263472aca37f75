#include "core/partitions/boot_sectors.h"

#include "core/partitions/partition_types.h"

// Out of line on purpose: in real mode, where every 32-bit address takes a
// prefix, each inlined copy of the lookup is longer than a call.
__attribute__((noinline)) uint8_t &partition_table::boot_of(int16_t n) {
  return boot_sectors[part_ref[n - 1].boot_indicator];
}
__attribute__((noinline)) uint8_t &partition_table::type_of(int16_t n) {
  return boot_sectors[part_ref[n - 1].type];
}

transfer_outcome transfer_boot_sector(partition_table &t, uint8_t op, uint8_t drive,
                                      disk_status &disk) {
  // The low bit of the BIOS drive number chooses the image.
  uint8_t *image = t.boot_sectors + sector_size * (drive & 1);
  disk = disk_transfer(op, drive, image);
  if (disk.ax != 0)
    return transfer_outcome::disk_failed;
  if (op == op_write || count_and_index_partitions(t, drive))
    return transfer_outcome::done;
  return transfer_outcome::unknown_layout;
}

bool count_and_index_partitions(partition_table &t, uint8_t drive) {
  const int16_t count =
      entries_for_marker(layout_marker(t.boot_sectors + sector_size * (drive & 1)));
  if (count == 0)
    return false;
  t.part_count = static_cast<int16_t>(t.part_count + count);
  ++t.disks_read;
  if (drive == first_disk)
    t.first_disk_count = t.part_count;
  update_partition_index(t);
  return true;
}

int16_t entry_offset(const partition_table &t, int16_t n) {
  int16_t disk = 0;
  int16_t k = n;
  if (n > t.first_disk_count) {
    disk = 1;
    k = static_cast<int16_t>(n - t.first_disk_count);
  }
  // Entries 1-4 are the standard table at 0x1BE; entries 5-16 run
  // downwards from 0x0EC.
  int16_t in_sector =
      k <= 4 ? static_cast<int16_t>(0x1AE + 16 * k) : static_cast<int16_t>(0x13C - 16 * k);
  return static_cast<int16_t>(sector_size * disk + in_sector);
}

uint32_t entry_sectors(const partition_table &t, int16_t n) {
  // The boot indicator is the entry's first byte.
  const uint8_t *count = t.boot_sectors + t.part_ref[n - 1].boot_indicator + entry_sector_count;
  return static_cast<uint32_t>(count[0]) | static_cast<uint32_t>(count[1]) << 8 |
         static_cast<uint32_t>(count[2]) << 16 | static_cast<uint32_t>(count[3]) << 24;
}

int16_t active_boot_entries(const partition_table &t, int16_t *entries) {
  int16_t count = 0;
  for (int16_t k = 1; k <= 4; ++k)
    if (is_marked_active(t.boot_sectors[standard_table + table_entry_size * (k - 1)]))
      entries[count++] = k;
  return count;
}

int16_t booted_entry(const partition_table &t) {
  int16_t active[4];
  return active_boot_entries(t, active) == 1 ? active[0] : 0;
}

kib_size sectors_in_kib(uint32_t sectors, uint8_t sector_units) {
  // Doubled once for each factor of two in the units, then halved: KiB from
  // 512-byte units, the bits shifted out at the top kept in `high`.
  kib_size size{sectors, 0};
  for (unsigned units = sector_units > 128 ? 128 : sector_units; units > 1; units >>= 1) {
    size.high = static_cast<uint16_t>(size.high << 1 | size.low >> 31);
    size.low <<= 1;
  }
  size.low = size.low >> 1 | static_cast<uint32_t>(size.high) << 31;
  size.high = static_cast<uint16_t>(size.high >> 1);
  return size;
}

void update_partition_index(partition_table &t) {
  for (int16_t n = 1; n <= t.part_count; ++n) {
    const uint16_t entry = static_cast<uint16_t>(entry_offset(t, n));
    t.part_ref[n - 1] = partition_ref{static_cast<uint16_t>(entry + entry_boot_indicator),
                                      static_cast<uint16_t>(entry + entry_type)};
    if (is_zan_type(t.type_of(n)))
      t.zan_type = t.type_of(n);
  }
}
