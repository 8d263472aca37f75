#include "boot_sector_image.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using images::boot_sector;
using images::partition;

TEST(BootSectorImage, EntriesLieWhereTheDiskKeepsThem) {
  boot_sector s = boot_sector::sixteen_entries();
  s.set(1, {0x80, 0x04, 0x12345678}).set(5, {0x00, 0x50, 1}).set(16, {0x00, 0xFF, 0xFFFFFFFF});
  const auto &b = s.bytes();
  EXPECT_EQ(b[0x1BE], 0x80);
  EXPECT_EQ(b[0x1C2], 0x04);
  EXPECT_EQ(b[0x1CA], 0x78); // sector count, little-endian
  EXPECT_EQ(b[0x1CB], 0x56);
  EXPECT_EQ(b[0x1CC], 0x34);
  EXPECT_EQ(b[0x1CD], 0x12);
  EXPECT_EQ(b[0x0EC + 4], 0x50);
  EXPECT_EQ(b[0x0EC + 12], 0x01);
  EXPECT_EQ(b[0x03C + 4], 0xFF);
  EXPECT_EQ(b[0x0FC], 0xAA);
  EXPECT_EQ(b[0x0FD], 0x60);
  EXPECT_EQ(b[0x1FE], 0x55);
  EXPECT_EQ(b[0x1FF], 0xAA);
  EXPECT_EQ(s.get(16).sectors, 0xFFFFFFFFu);
  // The first sector, at +8, little-endian too; the other fields stay.
  s.set_start(2, 0x0A0B0C0D);
  EXPECT_EQ(b[0x1D6], 0x0D);
  EXPECT_EQ(b[0x1D7], 0x0C);
  EXPECT_EQ(b[0x1D8], 0x0B);
  EXPECT_EQ(b[0x1D9], 0x0A);
  EXPECT_EQ(s.start(2), 0x0A0B0C0Du);
  EXPECT_EQ(s.get(2).sectors, 0u);

  const boot_sector four = boot_sector::four_entries();
  EXPECT_EQ(four.bytes()[0x0FC], 0xAA);
  EXPECT_EQ(four.bytes()[0x0FD], 0x55);
}

TEST(BootSectorImage, EntriesAsTheMarkerSaysThem) {
  const struct {
    uint8_t at_fc, at_fd;
    int entries;
  } cases[] = {{0xAA, 0x55, 4}, {0xAA, 0x60, 16}, {0x55, 0xAA, 0},
               {0xAA, 0x56, 0}, {0x60, 0xAA, 0},  {0x00, 0x00, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.at_fc) << " " << int(c.at_fd));
    EXPECT_EQ(boot_sector(c.at_fc, c.at_fd).entries(), c.entries);
  }
  EXPECT_EQ(boot_sector::four_entries().entries(), 4);
  EXPECT_EQ(boot_sector::sixteen_entries().entries(), 16);
}

// A sparse image holds the sector, then zeros to its size.
TEST(BootSectorImage, SparseImageIsTheSectorThenZeros) {
  const scratch_dir dir("sparse-image");
  const boot_sector s = images::demo_second_disk();
  ASSERT_TRUE(images::write_sparse_image(dir.path("hd.img"), s, 3 * images::sector_size));
  std::vector<uint8_t> want(s.bytes().begin(), s.bytes().end());
  want.resize(3 * images::sector_size, 0);
  EXPECT_EQ(images::read_file(dir.path("hd.img")), want);
  EXPECT_FALSE(images::write_sparse_image(dir.path("missing/hd.img"), s, images::sector_size));
}

// Every byte that is no entry field, marker or signature is filler that no
// byte the editor writes (0, 0x50, 0x51, 0x80) can be mistaken for, and so
// are the bytes of an entry between its fields.
TEST(BootSectorImage, EveryOtherByteIsFillerTheEditorNeverWrites) {
  const boot_sector s = boot_sector::sixteen_entries();
  std::set<size_t> fields = {0x0FC, 0x0FD, 0x1FE, 0x1FF};
  for (int k = 1; k <= 16; ++k) {
    const size_t at = images::entry_offset(k);
    for (size_t i : {0, 4, 12, 13, 14, 15})
      fields.insert(at + i);
  }
  for (size_t i = 0; i < images::sector_size; ++i) {
    if (fields.count(i) == 0) {
      const uint8_t b = s.bytes()[i];
      EXPECT_TRUE(b != 0 && b != 0x50 && b != 0x51 && b != 0x80) << "offset " << i;
    }
  }
  const auto image = images::image_bytes(s, 4096);
  ASSERT_EQ(image.size(), 4096u);
  for (size_t i = images::sector_size; i < image.size(); ++i)
    ASSERT_NE(image[i], 0) << "offset " << i;
  // The second sector is not a copy of the first.
  EXPECT_NE(std::vector<uint8_t>(image.begin(), image.begin() + 512),
            std::vector<uint8_t>(image.begin() + 512, image.begin() + 1024));
}

TEST(BootSectorImage, DemoDisksHoldEveryKindOfRow) {
  std::set<int> kinds; // 1 ZAN, 5 E.ZAN, 0x50, 0x51, 0x96 special, 0 number only
  bool active_zan = false;
  for (const boot_sector &disk : {images::demo_first_disk(), images::demo_second_disk()}) {
    for (int k = 1; k <= disk.entries(); ++k) {
      const partition p = disk.get(k);
      if (p.type == 1 || p.type == 4)
        kinds.insert(1);
      else if (p.type == 5 || p.type == 0x50 || p.type == 0x51)
        kinds.insert(p.type);
      else if (p.type >= 0x96)
        kinds.insert(0x96);
      else
        kinds.insert(0);
      active_zan |= p.boot_indicator == 0x80 && (p.type == 1 || p.type == 4);
    }
  }
  EXPECT_EQ(kinds, (std::set<int>{0, 1, 5, 0x50, 0x51, 0x96}));
  EXPECT_TRUE(active_zan);
  EXPECT_EQ(images::demo_first_disk().bytes()[0x0FD], 0x60);
  EXPECT_EQ(images::demo_second_disk().bytes()[0x0FD], 0x55);
}

TEST(BootSectorImage, CylinderSizes) {
  // 16 heads of 63 sectors of 512 bytes: 504 KiB a cylinder.
  EXPECT_EQ(images::image_size_for_cylinders(1), 516096u);
  EXPECT_EQ(images::image_size_for_cylinders(6), 3096576u);
}
