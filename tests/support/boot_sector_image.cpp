/*
 * Builds the disk images the tests work on: a first sector with a partition table of 4 or 16
 * entries, and files that begin with it. A boot_sector starts as filler with the marker and
 * signature laid over it; set() then writes entries and gives partitions their places one after
 * another, so the order of the calls decides where they lie. The free functions turn a finished
 * sector into bytes or a file, either padded with the same filler or left sparse.
 */
#include "boot_sector_image.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace images {

// Entries 1 to 4 go upwards from 0x1BE to 0x1EE and end where the signature begins at 0x1FE.
// Entries 5 to 16 go downwards, from 0xEC to 0x3C. k has to be 1 to 16; it is not checked.
size_t entry_offset(int k) { return k <= 4 ? 0x1AE + 16 * k : 0x13C - 16 * k; }

uint8_t filler(size_t position) {
  // Varies with the position inside the sector and with the sector, and
  // leaves out 0, 0x50, 0x51, 0x80 so no filler byte reads as a value the
  // editor writes.
  uint8_t b = static_cast<uint8_t>((position * 7 + position / 512 * 13 + 0x21) & 0xFF);
  // The four values become 0x0A, 0x5A, 0x5B and 0x8A, none of which is on the list itself.
  if (b == 0 || b == 0x50 || b == 0x51 || b == 0x80)
    b ^= 0x0A;
  return b;
}

namespace {

// Built byte by byte, so neither alignment nor the host's byte order matters: 00 40 06 00 gives
// 0x64000, which is 409600.
uint32_t little_endian_at(const uint8_t *at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

void put_little_endian(uint8_t *at, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    at[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

void put_marker(uint8_t *sector, uint8_t at_fc, uint8_t at_fd) {
  sector[marker_offset] = at_fc;
  sector[marker_offset + 1] = at_fd;
}

// Writes bytes 0, 4 and 12 to 15 only. The start sector at 8 to 11 belongs to set_start(), and the
// remaining bytes keep their filler.
void put_entry(uint8_t *sector, int k, const partition &p) {
  uint8_t *entry = sector + entry_offset(k);
  entry[0] = p.boot_indicator;
  entry[4] = p.type;
  put_little_endian(entry + 12, p.sectors);
}

partition entry_at(const uint8_t *sector, int k) {
  const uint8_t *entry = sector + entry_offset(k);
  partition p;
  p.boot_indicator = entry[0];
  p.type = entry[4];
  p.sectors = little_endian_at(entry + 12);
  return p;
}

int marked_entries(const uint8_t *sector) {
  if (sector[marker_offset] != 0xAA)
    return 0;
  const uint8_t at_fd = sector[marker_offset + 1];
  return at_fd == 0x55 ? 4 : at_fd == 0x60 ? 16 : 0;
}

// The filler has to come first, since it covers the whole sector. Entries hold filler too until
// they are set, and as filler is never 0 they would not read as empty.
boot_sector::boot_sector(uint8_t marker_fc, uint8_t marker_fd) {
  for (size_t i = 0; i < sector_size; ++i)
    bytes_[i] = filler(i);
  put_marker(bytes_.data(), marker_fc, marker_fd);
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

// A partition with a type and a size is placed at next_free_, which then moves past it. Setting
// entry 2 a second time keeps its start, even if the size changed. Starts are stored in 32 bits,
// so the sectors placed before an entry must stay below 2^32.
boot_sector &boot_sector::set(int k, const partition &p) {
  put_entry(bytes_.data(), k, p);
  if (p.type != 0 && p.sectors != 0 && (placed_ >> k & 1) == 0) {
    set_start(k, static_cast<uint32_t>(next_free_));
    next_free_ += p.sectors;
  }
  return *this;
}

// The highest end in bytes, not that of the last entry, as starts may be out of order. Empty
// entries are skipped because their start may be mere filler. The sum is made in 64 bits:
// 4000000000 sectors times the sector size is far beyond 32.
uint64_t boot_sector::table_end() const {
  uint64_t end = 0;
  for (int k = 1; k <= entries(); ++k) {
    const partition p = get(k);
    if (p.type != 0 && p.sectors != 0 && (start(k) + uint64_t{p.sectors}) * sector_size > end)
      end = (start(k) + uint64_t{p.sectors}) * sector_size;
  }
  return end;
}

partition boot_sector::get(int k) const { return entry_at(bytes_.data(), k); }

// Called before set(), it fixes the place of entry 3, say, and set() leaves it there. next_free_
// does not move, so partitions may be made to overlap.
boot_sector &boot_sector::set_start(int k, uint32_t first) {
  placed_ = static_cast<uint16_t>(placed_ | 1u << k);
  put_little_endian(bytes_.data() + entry_offset(k) + 8, first);
  return *this;
}

uint32_t boot_sector::start(int k) const {
  return little_endian_at(bytes_.data() + entry_offset(k) + 8);
}

std::vector<uint8_t> image_bytes(const boot_sector &sector, size_t size) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i)
    image[i] = i < sector_size ? sector.bytes()[i] : filler(i);
  return image;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closed before the check, so that an error in writing out the buffer counts as well.
  out.close();
  return static_cast<bool>(out);
}

bool write_image(const std::string &path, const boot_sector &sector, size_t size) {
  if (size != fit_table)
    return write_file(path, image_bytes(sector, size));
  if (!write_file(path, image_bytes(sector, default_image_size)))
    return false;
  if (sector.table_end() <= default_image_size)
    return true;
  // Only ever lengthens the file; the added part reads as zeros, not filler. For demo_first_disk()
  // that is about 2 TB in length, with no data written for it.
  return truncate(path.c_str(), static_cast<off_t>(sector.table_end())) == 0;
}

bool write_sparse_image(const std::string &path, const boot_sector &sector, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0)
    return false;
  const auto &bytes = sector.bytes();
  const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                  ftruncate(fd, static_cast<off_t>(size)) == 0;
  // close() may change errno, and the caller should find the reason the write or ftruncate failed.
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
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

// The empty entry 3 takes no room, so entry 4 starts right after entry 2, 1000099 sectors behind
// the start of entry 1.
boot_sector demo_second_disk() {
  boot_sector s = boot_sector::four_entries();
  s.set(1, {0x00, 0x51, 1000000}); // write/read
  s.set(2, {0x00, 0x50, 99});      // read-only
  s.set(3, {0x00, 0x00, 0});       // empty
  s.set(4, {0x00, 0x06, 512000});  // number only
  return s;
}

// Returns at most the given number of bytes; a file that cannot be opened gives the same empty
// result as an empty one.
std::vector<uint8_t> read_file(const std::string &path, size_t most) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  std::vector<uint8_t> bytes;
  char buffer[65536];
  while (bytes.size() < most && in) {
    const size_t want = std::min(sizeof buffer, most - bytes.size());
    in.read(buffer, static_cast<std::streamsize>(want));
    // gcount() and not want: the last read may be short, and its bytes are added before the loop
    // sees the stream's end.
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
  }
  return bytes;
}

} // namespace images
