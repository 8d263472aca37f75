// Boot sectors and disk images for the tests and the demo: every byte that
// the editor must leave alone carries a non-zero, position-derived filler, so
// that a test sees any byte that changes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace images {

constexpr size_t sector_size = 512;

struct partition {
  uint8_t boot_indicator = 0;
  uint8_t type = 0;
  uint32_t sectors = 0;
};

// Offset of entry k (1..16) in its sector.
size_t entry_offset(int k);

// The filler byte of a position of the image (never 0).
uint8_t filler(size_t position);

class boot_sector {
public:
  // All filler, with the boot signature 0x55 0xAA at 0x1FE and the layout
  // marker bytes at 0x0FC and 0x0FD.
  boot_sector(uint8_t marker_fc, uint8_t marker_fd);
  static boot_sector four_entries();    // marker 0x55AA, entries 1..4 empty
  static boot_sector sixteen_entries(); // marker 0x60AA, entries 1..16 empty

  // Entry k: bytes +0, +4 and +12..+15; the others keep their filler.
  boot_sector &set(int k, const partition &p);
  partition get(int k) const;

  std::array<uint8_t, sector_size> &bytes() { return bytes_; }
  const std::array<uint8_t, sector_size> &bytes() const { return bytes_; }

private:
  std::array<uint8_t, sector_size> bytes_;
};

// 64 KiB: a few sectors beyond the first.
constexpr size_t default_image_size = 64 * 1024;

// The size of an image of CYL cylinders of 16 heads and 63 sectors.
constexpr size_t image_size_for_cylinders(size_t cylinders) { return 512 * 63 * 16 * cylinders; }

// The whole image: the sector, then filler up to `size` bytes.
std::vector<uint8_t> image_bytes(const boot_sector &sector, size_t size = default_image_size);

// Writes the image to `path`. Returns false on failure (errno set).
bool write_image(const std::string &path, const boot_sector &sector,
                 size_t size = default_image_size);

// The demo disks: 0x80 with 16 entries, 0x81 with 4, between them every kind
// of row the listing knows.
boot_sector demo_first_disk();
boot_sector demo_second_disk();

// Reads a whole file; empty when it cannot be read.
std::vector<uint8_t> read_file(const std::string &path);

} // namespace images
