#include "editor_fixture.h"

#include "core/editor/disk_calls.h"
#include "core/editor/editor_state.h"
#include "core/partitions/boot_sectors.h"
#include "core/partitions/table_checks.h"

#include "boot_sector_image.h"

#include <string>
#include <vector>

namespace {

using test::editor_test;
using test::entry;
using test::make_sector;

class BootSectors : public editor_test {
protected:
  // Reads the sim machine's sectors into `t` as start-up does.
  void read_both(partition_table &t) {
    // The outcomes are dropped; the tests look at the resulting table instead. With no second disk
    // set, disks_read is expected to stay at 1.
    disk_status disk;
    transfer_boot_sector(t, op_read, first_disk, disk);
    transfer_boot_sector(t, op_read, second_disk, disk);
  }
  // The same through the editor, which shows the failures of disk 0x80.
  void read_both_shown() {
    // A fresh state keeps the counts of an earlier case from leaking into this one.
    editor = editor_state{};
    transfer_and_show(op_read, first_disk);
    transfer_and_show(op_read, second_disk);
  }
};

TEST_F(BootSectors, NumberingAndIndexOverAllLayouts) {
  // Entry offsets in the two images, partition 1 first.
  const std::vector<int> first_4 = {0x1BE, 0x1CE, 0x1DE, 0x1EE};
  // Partitions 1 to 4 go up from 0x1BE, while 5 to 16 go down in steps of 0x10 from 0x0EC to
  // 0x03C.
  const std::vector<int> first_16 = {0x1BE, 0x1CE, 0x1DE, 0x1EE, 0x0EC, 0x0DC, 0x0CC, 0x0BC,
                                     0x0AC, 0x09C, 0x08C, 0x07C, 0x06C, 0x05C, 0x04C, 0x03C};
  // The second sector lies 0x200 behind the first in the table's buffer, so 0x1BE becomes 0x3BE.
  const std::vector<int> second_4 = {0x3BE, 0x3CE, 0x3DE, 0x3EE};
  const std::vector<int> second_16 = {0x3BE, 0x3CE, 0x3DE, 0x3EE, 0x2EC, 0x2DC, 0x2CC, 0x2BC,
                                      0x2AC, 0x29C, 0x28C, 0x27C, 0x26C, 0x25C, 0x24C, 0x23C};
  struct {
    int first, second; // entries per disk; 0 = no second disk
    std::vector<int> offsets;
  } cases[] = {
      {4, 0, first_4},  {16, 0, first_16}, {4, 4, first_4},
      {4, 16, first_4}, {16, 4, first_16}, {16, 16, first_16},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << " + " << c.second << " entries");
    // Both conditionals yield the same named vector, not a copy, so begin and end belong to one
    // range. Its offsets follow those of the first disk: with 4 + 16 entries, partition 5 is
    // expected at 0x3BE.
    if (c.second)
      c.offsets.insert(c.offsets.end(), (c.second == 4 ? second_4 : second_16).begin(),
                       (c.second == 4 ? second_4 : second_16).end());
    sim::reset();
    set_disk(0, make_sector(c.first, {}));
    if (c.second)
      set_disk(1, make_sector(c.second, {}));
    partition_table t{};
    read_both(t);
    EXPECT_EQ(t.part_count, static_cast<int16_t>(c.offsets.size()));
    EXPECT_EQ(t.first_disk_count, c.first);
    EXPECT_EQ(t.disks_read, c.second ? 2 : 1);
    for (int16_t n = 1; n <= t.part_count; ++n) {
      int offset = c.offsets[n - 1];
      // The offset is checked both as computed by entry_offset and as stored in the index, since
      // the two could drift apart.
      EXPECT_EQ(entry_offset(t, n), offset) << c.first << "+" << c.second << " n=" << n;
      // The index points at the entry's boot indicator and type byte.
      EXPECT_EQ(t.part_ref[n - 1].boot_indicator, offset) << n;
      EXPECT_EQ(t.part_ref[n - 1].type, offset + 4) << n;
    }
    EXPECT_EQ(m().console, "");
  }
}

TEST_F(BootSectors, IndexNamesTheLastZanType) {
  // Partition 2 has ZAN type 0x04 and partition 5, on the other disk, has 0x01, so the last one
  // found must win over the first.
  set_disk(0, make_sector(4, {{0x01, 0x50, 1}, {0x80, 0x04, 3}, {0xFF, 0x00, 8}, {0, 0x51, 2}}));
  set_disk(1, make_sector(4, {{0, 0x01, 5}}));
  partition_table t{};
  read_both(t);
  EXPECT_EQ(t.zan_type, 0x01); // partition 5, on the second disk
  EXPECT_EQ(entry_sectors(t, 2), 3u);

  // With no ZAN partition left, the earlier value stays.
  for (int16_t n = 1; n <= t.part_count; ++n)
    t.type_of(n) = 0x50;
  // Every partition is 0x50 now, so rebuilding the index finds no ZAN type to store.
  update_partition_index(t);
  EXPECT_EQ(t.zan_type, 0x01);
  // A ZAN type at partition 1 replaces the kept 0x01, which shows that the value is only held
  // while none is found.
  t.type_of(1) = 0x04;
  update_partition_index(t);
  EXPECT_EQ(t.zan_type, 0x04);
}

// An entry's sector count in KiB for every logical sector from 512 bytes
// (half the count) to 64 KiB, up to the largest counts, whose KiB pass 32
// bits; a unit count that is no power of two counts as the one below it.
TEST_F(BootSectors, SectorCountsInKibForEveryLogicalSector) {
  const uint32_t counts[] = {0,          1,          2,          3,          12345,
                             0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
  const struct {
    uint8_t units;
    uint64_t as_units; // the 512-byte units the count is multiplied by
  } sizes[] = {{1, 1}, {2, 2}, {4, 4}, {8, 8}, {16, 16}, {128, 128}, {0, 1}, {3, 2}, {255, 128}};
  for (const auto &size : sizes) {
    for (const uint32_t count : counts) {
      SCOPED_TRACE(::testing::Message() << count << " sectors of " << int(size.units) << " x 512");
      const kib_size kib = sectors_in_kib(count, size.units);
      const uint64_t want = count * size.as_units / 2;
      EXPECT_EQ(kib.low, static_cast<uint32_t>(want));
      EXPECT_EQ(kib.high, static_cast<uint16_t>(want >> 32));
    }
  }
  // 0xFFFFFFFF sectors of 4096 bytes: 16 TiB less 4 KiB, past 32 bits.
  const kib_size largest = sectors_in_kib(0xFFFFFFFF, 8);
  EXPECT_EQ(largest.high, 3u);
  EXPECT_EQ(largest.low, 0xFFFFFFFCu);
}

TEST_F(BootSectors, ACopiedTableChangesItsOwnSectors) {
  set_disk(0, make_sector(4, {{0x80, 0x04, 3}, {0, 0x50, 2}}));
  partition_table t{};
  read_both(t);
  // The index holds offsets, so the copied one refers to the copy's own boot_sectors. With
  // pointers into t, the two changes below would land in t instead.
  partition_table copy = t;
  copy.boot_of(1) = 0;
  copy.type_of(2) = 0x51;
  EXPECT_EQ(t.boot_of(1), 0x80);
  EXPECT_EQ(t.type_of(2), 0x50);
  EXPECT_EQ(copy.boot_sectors[0x1BE], 0);
  EXPECT_EQ(copy.boot_sectors[0x1CE + 4], 0x51);
}

TEST_F(BootSectors, UnrecognisedMarkers) {
  struct {
    uint8_t at_fc, at_fd;
  } markers[] = {{0x55, 0xAA}, {0xAA, 0x56}, {0x00, 0x00}, {0x60, 0xAA}};
  for (auto mk : markers) {
    SCOPED_TRACE(::testing::Message() << "marker bytes " << int(mk.at_fc) << ", " << int(mk.at_fd));
    sim::reset();
    const test::sector s = images::boot_sector(mk.at_fc, mk.at_fd).bytes();
    set_disk(0, s);
    set_disk(1, s);
    partition_table t{};
    disk_status disk;
    EXPECT_EQ(transfer_boot_sector(t, op_read, first_disk, disk), transfer_outcome::unknown_layout);
    EXPECT_EQ(transfer_boot_sector(t, op_read, second_disk, disk),
              transfer_outcome::unknown_layout);
    EXPECT_EQ(t.part_count, 0);
    EXPECT_EQ(t.disks_read, 0);
    EXPECT_EQ(m().console, "");

    editor = editor_state{};
    // The second disk goes first, while the console is still empty; after the first disk's message
    // an empty console could no longer show that this failure is silent.
    EXPECT_FALSE(transfer_and_show(op_read, second_disk));
    EXPECT_EQ(m().console, ""); // the second disk fails silently
    EXPECT_FALSE(transfer_and_show(op_read, first_disk));
    EXPECT_EQ(screen().row(2), "Unbekannter Festplattentyp !");
    EXPECT_EQ(screen().attributes(2, 0), 12);
  }
}

TEST_F(BootSectors, FailedReadsShowTheDeviceErrorForTheFirstDiskOnly) {
  // Codes inside and beyond the text table are paired with both carry states. A failure without
  // carry still has to be reported; carry only decides whether the extended-error line appears.
  struct {
    uint16_t ax;
    bool carry;
    std::string row2;
  } cases[] = {
      {0x0001, true, "Unbekannte Geraetetreibereinheit"},
      {0x000B, false, "Lesefehler"},
      {0x000C, true, "Allgemeiner Fehler"},
      {0x000D, true, "Allgemeiner Fehler"}, // the first code beyond the table
      {0x0080, true, "Allgemeiner Fehler"},
      {0xFFFF, false, "Allgemeiner Fehler"},
  };
  for (const auto &c : cases) {
    for (uint8_t drive : {first_disk, second_disk}) {
      SCOPED_TRACE(::testing::Message()
                   << "ax " << c.ax << " carry " << c.carry << " drive " << int(drive));
      sim::reset();
      set_disk(0, make_sector(4, {}));
      set_disk(1, make_sector(4, {}));
      m().ext_error = extended_error{21, 2, 3, 2};
      // Fails transfers of the drive under test only, with the status of this case.
      m().fault = [&](uint32_t, uint8_t, uint8_t d, disk_status &f) {
        f = disk_status{c.ax, c.carry};
        return d == drive;
      };
      partition_table t{};
      disk_status disk;
      EXPECT_EQ(transfer_boot_sector(t, op_read, drive, disk), transfer_outcome::disk_failed);
      EXPECT_EQ(disk.ax, c.ax);
      EXPECT_EQ(disk.carry, c.carry);
      EXPECT_EQ(t.part_count, 0);
      EXPECT_EQ(m().console, "");

      editor = editor_state{};
      EXPECT_FALSE(transfer_and_show(op_read, drive));
      if (drive == second_disk) {
        EXPECT_EQ(m().console, "");
        continue;
      }
      EXPECT_EQ(screen().row(2), c.row2);
      // The extended error is fetched once when carry is set and not at all otherwise, when row 4
      // stays blank.
      EXPECT_EQ(screen().row(4), c.carry ? "ZAN error = 21, class = 2, action = 3, locus = 2" : "");
      EXPECT_EQ(m().extended_error_calls, c.carry ? 1 : 0);
    }
  }
}

TEST_F(BootSectors, ExtendedErrorLineNumbersAreSignedAndCutToTheBuffer) {
  // The first number is read as signed 16 bits, so 0xFFFF is -1; the others as signed 8 bits, so
  // 0x80 is -128, 0xFF is -1 and 0x7F is 127.
  m().ext_error = extended_error{0xFFFF, 0x80, 0xFF, 0x7F};
  EXPECT_TRUE(show_device_error(2, true));
  // 43 fixed characters and the numbers, cut at 49.
  std::string full = "ZAN error = -1, class = -128, action = -1, locus = 127";
  // The full line has 54 characters, so the cut at 49 falls right after "locus " and drops "=
  // 127". Searching the raw bytes also shows that the attribute reset still follows the cut text.
  EXPECT_NE(m().console.find("\x1b[5;1f\x1b[;5;7m" + full.substr(0, 49) + "\x1b[0m"),
            std::string::npos);
  EXPECT_EQ(screen().row(2), "Geraet ist nicht bereit");
  // The same code without carry returns false: the result follows the carry argument.
  EXPECT_FALSE(show_device_error(2, false));
}

TEST_F(BootSectors, WriteBackWritesWhatWasReadAndRecognised) {
  for (bool second_good : {true, false}) {
    sim::reset();
    set_disk(0, make_sector(4, {}));
    // An entry count of 0 leaves filler where the layout marker belongs, so the second disk is
    // read but not recognised.
    set_disk(1, make_sector(second_good ? 16 : 0, {}));
    read_both_shown();
    editor.partitions.boot_sectors[0x1BE] = 0x80;
    // Both sectors are changed in memory in either case, so an unwanted write of the unrecognised
    // disk would show in its byte 0x1BE.
    editor.partitions.boot_sectors[0x200 + 0x1BE] = 0x80;
    write_back();
    std::vector<uint8_t> expected{first_disk};
    if (second_good)
      expected.push_back(second_disk);
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(disk(0)[0x1BE], 0x80);
    EXPECT_EQ(disk(1)[0x1BE], second_good ? 0x80 : original_[1][0x1BE]);
  }
}

TEST_F(BootSectors, FailedWriteOfTheFirstDiskIsShownAndCountsStay) {
  set_disk(0, make_sector(4, {}));
  read_both_shown();
  // Installed after the reads and limited to writes, so the table is filled before anything fails.
  m().fault = [](uint32_t, uint8_t op, uint8_t, disk_status &f) {
    f = disk_status{10, false};
    return op == op_write;
  };
  EXPECT_FALSE(transfer_and_show(op_write, first_disk));
  EXPECT_EQ(screen().row(2), "Schreibfehler");
  // Only one disk with four entries was set up; the failed write must neither clear these counts
  // nor add to them.
  EXPECT_EQ(editor.partitions.part_count, 4);
  EXPECT_EQ(editor.partitions.disks_read, 1);
}

} // namespace

namespace {

// The findings of check_table, one word each: "overlap 5 2", "past_end 3".
std::vector<std::string> findings_of(const images::boot_sector &s, uint8_t drive,
                                     const disk_extent &size) {
  table_findings found;
  check_table(s.bytes().data(), drive, static_cast<int16_t>(s.entries()), size, found);
  static const char *const names[] = {"active",  "gpt",    "signature",
                                      "overlap", "inside", "past_end"};
  std::vector<std::string> words;
  for (int16_t i = 0; i < found.count; ++i) {
    const table_finding &f = found.found[i];
    words.push_back(
        std::string(names[static_cast<int>(f.what)]) + " " +
        std::to_string(f.what == table_finding_kind::active_entries ? f.entries : f.entry) +
        (f.other != 0 ? " " + std::to_string(f.other) : ""));
  }
  return words;
}

// Ends and sizes beyond 32 bits are told apart without 64-bit numbers; an
// entry of type 0 or count 0 takes no part; an entry 5 to 16 wholly inside
// one of 1 to 4 lies inside it, one across its end overlaps it.
TEST(TableChecks, RangesPastThirtyTwoBits) {
  using images::boot_sector;
  const disk_extent two_tib_and_more{true, 1, 10}; // 2^32 + 10 sectors
  const disk_extent small{true, 0, 1000};
  const disk_extent unknown{false, 0, 0};
  boot_sector s = boot_sector::sixteen_entries();
  s.set(1, {0x80, 0x04, 0xFFFFFFF0}).set_start(1, 16);  // ends at 2^32 exactly
  s.set(2, {0x00, 0x50, 20}).set_start(2, 0xFFFFFFF8);  // ends past 2^32 + 10
  s.set(3, {0x00, 0x00, 50}).set_start(3, 0);           // empty: no part
  s.set(4, {0x00, 0x51, 0}).set_start(4, 0);            // no sectors: no part
  s.set(5, {0x00, 0x51, 100}).set_start(5, 1000);       // inside 1
  s.set(6, {0x00, 0x50, 100}).set_start(6, 0xFFFFFFA0); // over 1's end into 2
  EXPECT_EQ(findings_of(s, 0x80, two_tib_and_more),
            (std::vector<std::string>{"overlap 2 1", "past_end 2", "inside 5 1", "overlap 6 1"}));
  EXPECT_EQ(findings_of(s, 0x81, small),
            (std::vector<std::string>{"past_end 1", "overlap 2 1", "past_end 2", "inside 5 1",
                                      "past_end 5", "overlap 6 1", "past_end 6"}));
  // Two active entries and no signature, on disk 0x80 alone; 0xEE on both.
  s.set(3, {0x80, 0xEE, 0});
  s.bytes()[0x1FF] = 0;
  EXPECT_EQ(findings_of(s, 0x80, unknown),
            (std::vector<std::string>{"active 10", "signature 0", "gpt 3", "overlap 2 1",
                                      "inside 5 1", "overlap 6 1"}));
  EXPECT_EQ(findings_of(s, 0x81, unknown),
            (std::vector<std::string>{"gpt 3", "overlap 2 1", "inside 5 1", "overlap 6 1"}));
}

} // namespace
