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

// The layout marker's two bytes: 0xAA then 0x55 for 4 entries, 0xAA then
// 0x60 for 16.
constexpr size_t marker_offset = 0x0FC;

// The filler byte of a position of the image (never 0).
uint8_t filler(size_t position);

// The same fields on a bare sector of sector_size bytes (the sim machine's,
// a fuzzer's): the marker bytes; entry k's boot indicator (+0), type (+4)
// and sector count (+12..+15), the other bytes left as they are; the entries
// the marker gives (4 or 16, 0 for any other bytes).
void put_marker(uint8_t *sector, uint8_t at_fc, uint8_t at_fd);
void put_entry(uint8_t *sector, int k, const partition &p);
partition entry_at(const uint8_t *sector, int k);
int marked_entries(const uint8_t *sector);

class boot_sector {
public:
  // All filler, with the boot signature 0x55 0xAA at 0x1FE and the layout
  // marker bytes at 0x0FC and 0x0FD.
  boot_sector(uint8_t marker_fc, uint8_t marker_fd);
  static boot_sector four_entries();    // marker 0x55AA, entries 1..4 empty
  static boot_sector sixteen_entries(); // marker 0x60AA, entries 1..16 empty

  // Entry k: bytes +0, +4 and +12..+15; the others keep their filler. An
  // entry of a type and a count whose first sector was never given gets one
  // (+8..+11): the sector after the last one given so far, from sector 2048
  // on as partitioning tools align, so that the partitions of a sector made
  // here lie one after another, none over another.
  boot_sector &set(int k, const partition &p);
  partition get(int k) const;
  // Entry k's first sector, bytes +8..+11 (filler until set or given by
  // set).
  boot_sector &set_start(int k, uint32_t first);
  uint32_t start(int k) const;
  // 4 or 16 as the marker says; 0 for any other marker bytes.
  int entries() const { return marked_entries(bytes_.data()); }

  std::array<uint8_t, sector_size> &bytes() { return bytes_; }
  const std::array<uint8_t, sector_size> &bytes() const { return bytes_; }

  // The bytes up to the end of the entry that ends last, among those of a
  // type and a count (0: none).
  uint64_t table_end() const;

private:
  std::array<uint8_t, sector_size> bytes_;
  uint16_t placed_ = 0; // bit k: entry k has a first sector
  uint64_t next_free_ = 2048;
};

// 64 KiB: a few sectors beyond the first.
constexpr size_t default_image_size = 64 * 1024;

// The size of an image of CYL cylinders of 16 heads and 63 sectors.
constexpr size_t image_size_for_cylinders(size_t cylinders) { return 512 * 63 * 16 * cylinders; }

// The whole image: the sector, then filler up to `size` bytes.
std::vector<uint8_t> image_bytes(const boot_sector &sector, size_t size = default_image_size);

// The size write_image gives an image when it is not told: the filler's
// 64 KiB, and as far as the table reaches, so that no entry reaches past its
// end.
constexpr size_t fit_table = 0;

// Writes the image to `path`: the bytes of image_bytes(sector, size); with
// fit_table, those of default_image_size, then a hole (zeros that take no
// room) up to the table's end where it lies further. Returns false on
// failure (errno set).
bool write_image(const std::string &path, const boot_sector &sector, size_t size = fit_table);

// The sector, then a hole up to `size` bytes: it reads as zeros and takes
// no room, for an image as large as a whole disk. Returns false on failure
// (errno set).
bool write_sparse_image(const std::string &path, const boot_sector &sector, size_t size);

// Writes `bytes` as the whole file at `path`. Returns false on failure.
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);

// The demo disks: 0x80 with 16 entries, 0x81 with 4, between them every kind
// of row the listing knows.
boot_sector demo_first_disk();
boot_sector demo_second_disk();

// Reads the first `most` bytes of a file (a shorter one whole): an image's
// sector and filler, not the hole of a table-sized one; empty when it cannot
// be read.
constexpr size_t whole_file = static_cast<size_t>(-1);
std::vector<uint8_t> read_file(const std::string &path, size_t most = default_image_size);

} // namespace images
