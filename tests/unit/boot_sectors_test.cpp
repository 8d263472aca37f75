#include "fixture.h"

#include "core/partitions/boot_sectors.h"
#include "core/partitions/device_error.h"

namespace {

using test::editor_test;
using test::make_sector;

// Reads the sectors as start-up does.
void read_both() {
  reset_boot_sectors();
  transfer_boot_sector(op_read, first_disk);
  transfer_boot_sector(op_read, second_disk);
}

class boot_sectors_test : public editor_test {};

TEST_F(boot_sectors_test, numbering_over_all_layouts) {
  struct {
    int first, second; // entries per disk; 0 = no second disk
    int16_t part_count;
    std::vector<std::pair<int16_t, int16_t>> offsets; // (n, offset in boot_sectors)
  } cases[] = {
      {4, 0, 4, {{1, 0x1BE}, {2, 0x1CE}, {3, 0x1DE}, {4, 0x1EE}}},
      {16, 0, 16, {{4, 0x1EE}, {5, 0x0EC}, {16, 0x03C}}},
      {4, 4, 8, {{4, 0x1EE}, {5, 0x3BE}, {6, 0x3CE}, {7, 0x3DE}, {8, 0x3EE}}},
      {4, 16, 20, {{5, 0x3BE}, {8, 0x3EE}, {9, 0x2EC}, {20, 0x23C}}},
      {16, 4, 20, {{16, 0x03C}, {17, 0x3BE}, {20, 0x3EE}}},
      {16, 16, 32, {{16, 0x03C}, {17, 0x3BE}, {20, 0x3EE}, {21, 0x2EC}, {32, 0x23C}}},
  };
  for (const auto &c : cases) {
    sim::reset();
    set_disk(0, make_sector(c.first, {}));
    if (c.second)
      set_disk(1, make_sector(c.second, {}));
    read_both();
    EXPECT_EQ(part_count, c.part_count);
    EXPECT_EQ(first_disk_count, c.first);
    EXPECT_EQ(disks_read, c.second ? 2 : 1);
    for (auto [n, offset] : c.offsets)
      EXPECT_EQ(entry_offset(n), offset) << c.first << "+" << c.second << " n=" << n;
  }
}

TEST_F(boot_sectors_test, entry_offsets_match_the_closed_form) {
  for (int16_t fdc : {4, 16}) {
    first_disk_count = fdc;
    part_count = static_cast<int16_t>(fdc + 16);
    for (int16_t n = 1; n <= part_count; ++n) {
      int expected;
      if (n <= 4)
        expected = 0x1AE + 16 * n;
      else if (fdc == 16)
        expected = n <= 16 ? 0x13C - 16 * n : n <= 20 ? 0x2AE + 16 * n : 0x43C - 16 * n;
      else
        expected = n <= 8 ? 0x36E + 16 * n : 0x37C - 16 * n;
      EXPECT_EQ(entry_offset(n), expected) << "first disk " << fdc << " n=" << n;
    }
  }
}

TEST_F(boot_sectors_test, unrecognised_markers) {
  struct {
    uint8_t at_fc, at_fd;
  } markers[] = {{0x55, 0xAA}, {0xAA, 0x56}, {0x00, 0x00}, {0x60, 0xAA}};
  for (auto mk : markers) {
    sim::reset();
    test::sector s = make_sector(0, {});
    s[0xFC] = mk.at_fc;
    s[0xFD] = mk.at_fd;
    set_disk(0, s);
    set_disk(1, s);
    reset_boot_sectors();
    EXPECT_EQ(transfer_boot_sector(op_read, second_disk), -1);
    EXPECT_EQ(m().console, ""); // the second disk fails silently
    EXPECT_EQ(transfer_boot_sector(op_read, first_disk), -1);
    EXPECT_EQ(screen().row(2), "Unbekannter Festplattentyp !");
    EXPECT_EQ(screen().attributes(2, 0), 12);
    EXPECT_EQ(part_count, 0);
    EXPECT_EQ(disks_read, 0);
  }
}

TEST_F(boot_sectors_test, failed_reads_show_the_device_error_for_the_first_disk_only) {
  struct {
    uint16_t ax;
    bool carry;
    std::string row2;
  } cases[] = {
      {0x0001, true, "Unbekannte Geraetetreibereinheit"},
      {0x000B, false, "Lesefehler"},
      {0x000C, true, "Allgemeiner Fehler"},
      {0x0080, true, "Allgemeiner Fehler"}, // beyond the table
      {0xFFFF, false, "Allgemeiner Fehler"},
  };
  for (const auto &c : cases) {
    for (uint8_t drive : {first_disk, second_disk}) {
      sim::reset();
      set_disk(0, make_sector(4, {}));
      set_disk(1, make_sector(4, {}));
      m().ext_error = extended_error{21, 2, 3, 2};
      m().fault = [&](uint32_t, uint8_t, uint8_t d, disk_status &f) {
        f = disk_status{c.ax, c.carry};
        return d == drive;
      };
      reset_boot_sectors();
      EXPECT_EQ(transfer_boot_sector(op_read, drive), -1);
      EXPECT_EQ(part_count, 0);
      if (drive == second_disk) {
        EXPECT_EQ(m().console, "");
        continue;
      }
      EXPECT_EQ(screen().row(2), c.row2);
      EXPECT_EQ(screen().row(4), c.carry ? "ZAN error = 21, class = 2, action = 3, locus = 2" : "");
      EXPECT_EQ(m().extended_error_calls, c.carry ? 1 : 0);
    }
  }
}

TEST_F(boot_sectors_test, extended_error_line_numbers_are_signed_and_cut_to_the_buffer) {
  m().ext_error = extended_error{0xFFFF, 0x80, 0xFF, 0x7F};
  EXPECT_EQ(show_device_error(2, true), 1);
  // 43 fixed characters and the numbers, cut at 49.
  std::string full = "ZAN error = -1, class = -128, action = -1, locus = 127";
  EXPECT_NE(m().console.find("\x1b[5;1f\x1b[;5;7m" + full.substr(0, 49) + "\x1b[0m"),
            std::string::npos);
  EXPECT_EQ(screen().row(2), "Geraet ist nicht bereit");
  EXPECT_EQ(show_device_error(2, false), 0);
}

TEST_F(boot_sectors_test, write_back_writes_what_was_read_and_recognised) {
  for (bool second_good : {true, false}) {
    sim::reset();
    set_disk(0, make_sector(4, {}));
    set_disk(1, make_sector(second_good ? 16 : 0, {}));
    read_both();
    boot_sectors[0x1BE] = 0x80;
    boot_sectors[0x200 + 0x1BE] = 0x80;
    write_back();
    std::vector<uint8_t> expected{first_disk};
    if (second_good)
      expected.push_back(second_disk);
    EXPECT_EQ(writes(), expected);
    EXPECT_EQ(disk(0)[0x1BE], 0x80);
    EXPECT_EQ(disk(1)[0x1BE], second_good ? 0x80 : original_[1][0x1BE]);
  }
}

TEST_F(boot_sectors_test, failed_write_of_the_first_disk_is_shown_and_counts_stay) {
  set_disk(0, make_sector(4, {}));
  read_both();
  m().fault = [](uint32_t, uint8_t op, uint8_t, disk_status &f) {
    f = disk_status{10, false};
    return op == op_write;
  };
  EXPECT_EQ(transfer_boot_sector(op_write, first_disk), -1);
  EXPECT_EQ(screen().row(2), "Schreibfehler");
  EXPECT_EQ(part_count, 4);
  EXPECT_EQ(disks_read, 1);
}

} // namespace
