// bench_images DIR: writes the benchmark disks DIR/hd0.img (disk 0x80) and
// DIR/hd1.img (disk 0x81), 16 entries each, 32 partitions in all.
//
// Entries 1 to 4 of disk 0x80 are whole, cylinder-aligned table entries
// (start and end CHS, first sector, sector count) inside a disk of 130
// cylinders of 16 heads and 63 sectors, so that a reader of the standard
// table at 0x1BE sees the same four partitions as the editor. Every entry
// of both disks lies inside its disk and over no other: the listing has
// nothing to warn of, and a run measures its work, not warnings.
#include "boot_sector_image.h"

#include <stdint.h>
#include <stdio.h>

#include <string>

namespace {

constexpr uint32_t heads = 16;
constexpr uint32_t sectors_per_track = 63;
constexpr uint32_t cylinder_sectors = heads * sectors_per_track;
constexpr uint32_t cylinders = 130;

// Cylinder, head, sector of `lba` in the three bytes a table entry keeps.
void put_chs(uint8_t *at, uint32_t lba) {
  const uint32_t c = lba / cylinder_sectors;
  const uint32_t h = lba / sectors_per_track % heads;
  const uint32_t s = lba % sectors_per_track + 1;
  at[0] = static_cast<uint8_t>(h);
  at[1] = static_cast<uint8_t>(s | (c >> 8) << 6);
  at[2] = static_cast<uint8_t>(c & 0xFF);
}

// A whole entry k (1..4): every byte, not only the three fields the editor
// reads.
void set_table_entry(images::boot_sector &sector, int k, uint8_t boot, uint8_t type, uint32_t first,
                     uint32_t count) {
  sector.set(k, {boot, type, count}).set_start(k, first);
  uint8_t *entry = sector.bytes().data() + images::entry_offset(k);
  put_chs(entry + 1, first);
  put_chs(entry + 5, first + count - 1);
}

images::boot_sector first_disk() {
  images::boot_sector s = images::boot_sector::sixteen_entries();
  // Cylinders 0-31 (track 0 left for the boot sector), 32-63, 64-95, 96-121.
  set_table_entry(s, 1, 0x80, 0x04, sectors_per_track, 32 * cylinder_sectors - sectors_per_track);
  set_table_entry(s, 2, 0x00, 0x50, 32 * cylinder_sectors, 32 * cylinder_sectors);
  set_table_entry(s, 3, 0x00, 0x51, 64 * cylinder_sectors, 32 * cylinder_sectors);
  set_table_entry(s, 4, 0x00, 0x50, 96 * cylinder_sectors, 26 * cylinder_sectors);
  // Entries 5 to 16, 64 * k sectors each, one after another in cylinders
  // 122-129: 64 * (5 + ... + 16) is 8064 sectors, those 8 cylinders.
  const uint8_t types[12] = {0x51, 0x50, 0x96, 0x51, 0x00, 0x50,
                             0x83, 0x51, 0xFF, 0x50, 0x51, 0x01};
  uint32_t first = 122 * cylinder_sectors;
  for (int k = 5; k <= 16; ++k) {
    const uint32_t count = static_cast<uint32_t>(64 * k);
    s.set(k, {0x00, types[k - 5], count}).set_start(k, first);
    first += count;
  }
  return s;
}

images::boot_sector second_disk() {
  images::boot_sector s = images::boot_sector::sixteen_entries();
  const uint8_t types[16] = {0x51, 0x50, 0x05, 0x96, 0x50, 0x51, 0x00, 0x50,
                             0x51, 0x06, 0x50, 0x51, 0xA0, 0x50, 0x51, 0x04};
  // One after another from sector 2048: 8720 sectors in all.
  for (int k = 1; k <= 16; ++k)
    s.set(k, {0x00, types[k - 1], static_cast<uint32_t>(64 * k + 1)});
  return s;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs("usage: bench_images DIR\n", stderr);
    return 2;
  }
  const std::string dir(argv[1]);
  const size_t size = images::image_size_for_cylinders(cylinders);
  if (!images::write_image(dir + "/hd0.img", first_disk(), size) ||
      !images::write_image(dir + "/hd1.img", second_disk(), size)) {
    fprintf(stderr, "bench_images: cannot write the images in %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
