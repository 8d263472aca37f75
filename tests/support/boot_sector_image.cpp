#include "boot_sector_image.h"

#include <fstream>
#include <iterator>

namespace images {

size_t entry_offset(int k) { return k <= 4 ? 0x1AE + 16 * k : 0x13C - 16 * k; }

uint8_t filler(size_t position) {
  // Varies with the position inside the sector and with the sector, and
  // leaves out 0, 0x50, 0x51, 0x80 so no filler byte reads as a value the
  // editor writes.
  uint8_t b = static_cast<uint8_t>((position * 7 + position / 512 * 13 + 0x21) & 0xFF);
  if (b == 0 || b == 0x50 || b == 0x51 || b == 0x80)
    b ^= 0x0A;
  return b;
}

boot_sector::boot_sector(uint8_t marker_fc, uint8_t marker_fd) {
  for (size_t i = 0; i < sector_size; ++i)
    bytes_[i] = filler(i);
  bytes_[0x0FC] = marker_fc;
  bytes_[0x0FD] = marker_fd;
  bytes_[0x1FE] = 0x55;
  bytes_[0x1FF] = 0xAA;
}

boot_sector boot_sector::four_entries() {
  boot_sector s(0xAA, 0x55);
  for (int k = 1; k <= 4; ++k)
    s.set(k, partition{});
  return s;
}

boot_sector boot_sector::sixteen_entries() {
  boot_sector s(0xAA, 0x60);
  for (int k = 1; k <= 16; ++k)
    s.set(k, partition{});
  return s;
}

boot_sector &boot_sector::set(int k, const partition &p) {
  const size_t at = entry_offset(k);
  bytes_[at + 0] = p.boot_indicator;
  bytes_[at + 4] = p.type;
  for (int i = 0; i < 4; ++i)
    bytes_[at + 12 + i] = static_cast<uint8_t>(p.sectors >> (8 * i));
  return *this;
}

partition boot_sector::get(int k) const {
  const size_t at = entry_offset(k);
  partition p;
  p.boot_indicator = bytes_[at];
  p.type = bytes_[at + 4];
  for (int i = 0; i < 4; ++i)
    p.sectors |= static_cast<uint32_t>(bytes_[at + 12 + i]) << (8 * i);
  return p;
}

std::vector<uint8_t> image_bytes(const boot_sector &sector, size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i)
    image[i] = i < sector_size ? sector.bytes()[i] : filler(i);
  return image;
}

bool write_image(const std::string &path, const boot_sector &sector, size_t size) {
  const std::vector<uint8_t> image = image_bytes(sector, size);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

boot_sector demo_first_disk() {
  boot_sector s = boot_sector::sixteen_entries();
  s.set(1, {0x80, 0x04, 409600});      // the active ZAN partition
  s.set(2, {0x00, 0x50, 20480});       // read-only
  s.set(3, {0x00, 0x01, 8192});        // a second ZAN partition, not active
  s.set(4, {0x00, 0x05, 2000000});     // extended ZAN partition
  s.set(5, {0x00, 0x51, 30000});       // write/read
  s.set(6, {0x00, 0x83, 2048});        // a foreign type: number only
  s.set(7, {0x00, 0x96, 3});           // special partition, 1 kB
  s.set(8, {0x00, 0x50, 1});           // read-only, 0 kB
  s.set(9, {0x00, 0x06, 65536});       // number only
  s.set(10, {0x00, 0xFF, 4000000000}); // special partition, ten digits of kB
  s.set(11, {0x00, 0x51, 123456});     // write/read
  return s;                            // 12 to 16 empty
}

boot_sector demo_second_disk() {
  boot_sector s = boot_sector::four_entries();
  s.set(1, {0x00, 0x51, 1000000}); // write/read
  s.set(2, {0x00, 0x50, 99});      // read-only
  s.set(3, {0x00, 0x00, 0});       // empty
  s.set(4, {0x00, 0x06, 512000});  // number only
  return s;
}

std::vector<uint8_t> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace images
