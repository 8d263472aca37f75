/*
 * Runs the whole editor against simulated disks, unit drivers and keys, then checks the partition
 * table it prints. A test fills sectors with entries, sets what the unit drivers answer, and calls
 * the fixture's start helper, which queues a key and runs the editor to its end. The results are
 * read from the interpreted screen, the raw console bytes, the log of probes and disk calls, and
 * the editor's own state. Cases that share one test reset the simulation first, so disks, units
 * and console output do not carry over.
 */
#include "editor_fixture.h"

#include "core/editor/editor_state.h"

namespace {

using test::editor_test;
using test::entry;
using test::make_sector;

// 37 columns wide. One listing puts it at column 15; two side by side with a gap of 3 take 77
// columns.
const std::string header = "Partition  Status  Typ  Geraet  kByte";
std::string csi(const std::string &p) { return "\x1b[" + p; }

class Listing : public editor_test {
protected:
  // Starts the editor and leaves at the first prompt.
  sim::run_result start(const std::string &leave = "\r") {
    // The keys must be queued before the run, since the dialogue reads them from the simulation. A
    // lone RETURN leaves at the selection prompt for small and large partition counts alike.
    keys(leave);
    return run();
  }
};

TEST_F(Listing, StartUpBytesAndRowsOfAFourEntryDisk) {
  set_disk(0, make_sector(4, {{0x80, 0x04, 40960}, {0, 0x50, 3}, {0, 0x05, 1}, {0, 0x00, 0}}));
  set_unit('D');
  auto r = start();
  EXPECT_FALSE(r.input_ended);
  EXPECT_EQ(r.exit_status, 0);

  // Cursor positions in the sequences count from 1, the screen model's from 0: "4;19f" is row 3,
  // column 18. Only the beginning of the console is compared, up to the first partition row; the
  // rows after it are checked on the screen.
  std::string expected_start = csi("2J") + csi("1;1f") + csi(";1m") + "Aendern des Partition-Typs" +
                               csi("0m") + csi("3;16f") + header + csi("0m") + csi("4;19f") +
                               " 1        A     ZAN    C:    20480" + csi("0m");
  EXPECT_EQ(m().console.substr(0, expected_start.size()), expected_start);

  auto s = screen();
  EXPECT_EQ(s.row(0), "Aendern des Partition-Typs");
  EXPECT_EQ(s.attributes(0, 0), 1);
  EXPECT_EQ(s.row(2), std::string(15, ' ') + header);
  EXPECT_EQ(s.row(3), std::string(18, ' ') + " 1        A     ZAN    C:    20480");
  EXPECT_EQ(s.row(4), std::string(18, ' ') + " 2              R-O    D:        1");
  // A type 0x05 row begins one column further left than the others and has dots after its letter.
  // Its single sector is half a KiB, shown as 0.
  EXPECT_EQ(s.row(5), std::string(18, ' ') + " 3             E.ZAN  D:...      0");
  EXPECT_EQ(s.row(6), std::string(18, ' ') + " 4");
  EXPECT_EQ(s.attributes(3, 20), 0);
  EXPECT_EQ(editor.partitions.zan_type, 0x04);
}

TEST_F(Listing, EveryTypeClass) {
  // With F as the first unit letter the fixed letters stand out: 0x01 and 0x04 still show C, and
  // 0x05 still shows D. The types with an empty text include the neighbours of the listed ones,
  // such as 0x4F, 0x52 and 0x95, so a range check that is off by one fails here.
  struct {
    uint8_t type;
    std::string shown; // from the row's column 15 on; empty: number only
  } cases[] = {
      {0x01, " ZAN    C:        5"},
      {0x04, " ZAN    C:        5"},
      {0x05, "E.ZAN  D:...      5"},
      {0x50, " R-O    F:        5"},
      {0x51, " W/R    F:        5"},
      {0x96, "S.PAR   F:        5"},
      {0xFF, "S.PAR   F:        5"},
      {0x00, ""},
      {0x02, ""},
      {0x03, ""},
      {0x06, ""},
      {0x4F, ""},
      {0x52, ""},
      {0x95, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << int(c.type));
    sim::reset();
    set_disk(0, make_sector(4, {{0, c.type, 10}}));
    set_unit('F');
    start();
    std::string row = screen().row(3);
    if (c.shown.empty()) {
      EXPECT_EQ(row, std::string(18, ' ') + " 1") << int(c.type);
    } else {
      // Column 18 holds the two-digit number, and the type field starts 15 columns later, at 33.
      // The blanks between also show that boot indicator 0 gives no active mark.
      EXPECT_EQ(row.substr(18, 15), " 1             ") << int(c.type);
      EXPECT_EQ(row.substr(33), c.shown) << int(c.type);
    }
  }
}

TEST_F(Listing, UnitLettersAdvanceAfterReadOnlyAndWriteReadRowsOnly) {
  set_disk(0, make_sector(16, {{0, 0x50, 2},
                               {0, 0x96, 2},
                               {0, 0x51, 2},
                               {0, 0x01, 2},
                               {0, 0x05, 2},
                               {0, 0x50, 2},
                               {0, 0x00, 2},
                               {0, 0xC0, 2}}));
  set_unit('D');
  start();
  // The running letter starts at D. Partition 1 (0x50) takes D and moves it to E; 2 (0x96) shows E
  // without moving it; 3 (0x51) takes E; 4 and 5 have the fixed C and D; 6 takes F; 7 shows no
  // letter; 8 (0xC0) shows G.
  const char expected[] = {'D', 'E', 'E', 'C', 'D', 'F', 0, 'G'};
  for (int n = 1; n <= 8; ++n) {
    std::string row = screen().row(n + 2);
    if (expected[n - 1] == 0) {
      // 18 blanks and the two-column number, nothing after them.
      EXPECT_EQ(row.size(), 20u);
      continue;
    }
    // The type 0x05 row has its letter one column earlier than the rest, at 40 instead of 41.
    int letter_at = 18 + (n == 5 ? 22 : 23);
    EXPECT_EQ(row[letter_at], expected[n - 1]) << "partition " << n;
  }
}

TEST_F(Listing, LettersRunOnPastZ) {
  std::vector<entry> es(16, entry{0, 0x50, 2});
  set_disk(0, make_sector(16, es));
  set_disk(1, make_sector(16, es));
  set_unit('D');
  start();
  // Partition 24 is the 24th unit: the letter after "Z".
  EXPECT_EQ(screen().row(24 - 14)[43 + 23], '[');
  // In the right-hand column partition 17 is on row 3, hence the 14, and its number starts at
  // column 43. From D, the 23rd letter is Z (68 + 22 = 90) and the 24th is the next character
  // code, with no wrap to A.
  EXPECT_EQ(screen().row(23 - 14)[43 + 23], 'Z');
}

TEST_F(Listing, WithoutAPrintableUnitLetterNoControlCharacterIsShown) {
  // Rows 1 to 3: read-only, write/read, special (at the letter after both).
  struct {
    uint8_t reply; // 0: no unit driver
    // The literal split in two below keeps its three characters from forming a trigraph, which a
    // compiler that honours trigraphs would turn into "|".
    std::string letters;
  } cases[] = {
      {0x00, "???"},
      {0x07, "???"},
      {0x1F, "?"
             "?!"},  // 0x1F and the space are no letter; "!" is
      {0x7E, "~??"}, // DEL and 0x80 are no letter
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.reply));
    sim::reset();
    set_disk(0, make_sector(4, {{0, 0x50, 2}, {0, 0x51, 2}, {0, 0x96, 2}, {0x80, 0x01, 2}}));
    if (c.reply)
      m().units[2] = sim::unit_answer{true, {c.reply, 0}};
    start();
    // The reply is stored as it came, even when unprintable; the question mark appears only in the
    // listing.
    EXPECT_EQ(editor.first_unit_letter, c.reply);
    // Probing starts at drive 1, so an answer from drive 2 ends it after two probes. With no
    // answer it gives up after 26.
    EXPECT_EQ(m().probes.size(), c.reply ? 2u : 26u);
    for (int n = 1; n <= 3; ++n)
      EXPECT_EQ(screen().row(n + 2)[18 + 23], c.letters[n - 1]) << "partition " << n;
    EXPECT_EQ(screen().row(6)[18 + 23], 'C');
    // Looks at the raw bytes, where escape and backspace are the only control characters allowed.
    // As plain char, bytes from 0x80 up could be negative and would pass for codes below 0x20.
    for (unsigned char ch : m().console) {
      if (ch < 0x20 || ch == 0x7F) {
        EXPECT_TRUE(ch == 0x1B || ch == '\b') << "control character " << int(ch);
      }
    }
  }
}

TEST_F(Listing, ProbeStopsAtTheFirstDriveWithAZeroSecondByte) {
  set_disk(0, make_sector(4, {}));
  m().units[3] = sim::unit_answer{true, {'X', 1}};
  m().units[7] = sim::unit_answer{true, {'G', 0}};
  m().units[9] = sim::unit_answer{true, {'I', 0}};
  start();
  // Drive 3 answers, but its second byte is 1, so probing goes on; drive 7 ends it and drive 9 is
  // not asked.
  EXPECT_EQ(m().probes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(editor.first_unit_letter, 'G');

  // Without a proper answer the last successful reply's letter stays.
  sim::reset();
  set_disk(0, make_sector(4, {}));
  m().units[3] = sim::unit_answer{true, {'X', 1}};
  start();
  EXPECT_EQ(m().probes.size(), 26u);
  EXPECT_EQ(editor.first_unit_letter, 'X');
}

TEST_F(Listing, TwoColumnLayoutsFit80Columns) {
  struct {
    int first, second;
  } cases[] = {{4, 16}, {16, 4}, {16, 16}};
  for (auto c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << " + " << c.second << " entries");
    sim::reset();
    // Every row a full one with a 5-digit size: 12345 kB.
    set_disk(0, make_sector(c.first, std::vector<entry>(c.first, entry{0, 0x50, 24690})));
    set_disk(1, make_sector(c.second, std::vector<entry>(c.second, entry{0, 0x51, 24690})));
    set_unit('A');
    start();
    int count = c.first + c.second;
    auto s = screen();
    EXPECT_EQ(s.row(2), header + std::string(3, ' ') + header) << count;
    for (int row = 3; row <= 18; ++row) {
      // Row 3 holds partitions 1 and 17, row 18 holds 16 and 32. With 20 partitions the right half
      // ends at row 6, and the rows below must stop after the left half.
      int left = row - 2, right = row + 14;
      std::string number = (left < 10 ? " " : "") + std::to_string(left);
      EXPECT_EQ(s.row(row).substr(0, 5), "   " + number) << count << " row " << row;
      // The size field ends under "kByte", 3 columns left of the gap.
      EXPECT_EQ(s.row(row).substr(32, 5), "12345") << count << " row " << row;
      if (right <= count) {
        EXPECT_EQ(s.row(row).substr(37, 8), std::string(6, ' ') + std::to_string(right))
            << count << " row " << row;
        EXPECT_EQ(s.row(row).size(), 77u) << count << " row " << row;
        EXPECT_EQ(s.row(row).substr(72), "12345") << count << " row " << row;
      } else {
        EXPECT_EQ(s.row(row).size(), 37u) << count << " row " << row;
      }
    }
  }
}

TEST_F(Listing, RightHandRowWithAnEightDigitSizeEndsInColumn79) {
  set_disk(0, make_sector(16, {{0, 0x51, 8388608}}));
  // The odd sector is dropped: 199999999 / 2 gives 99999999, the largest eight-digit size.
  set_disk(1, make_sector(4, {{0, 0x50, 2 * 99999999 + 1}}));
  set_unit('D');
  start();
  auto s = screen();
  // A long size grows to the right from column 32. Seven digits reach column 38, into the gap, and
  // the right half still has its number at column 43.
  EXPECT_EQ(s.row(3), "    1              W/R    D:    4194304" + std::string(4, ' ') +
                          "17              R-O    E:    99999999");
  EXPECT_EQ(s.row(3).size(), 80u);
}

TEST_F(Listing, ExactlySixteenPartitionsStayInOneColumn) {
  set_disk(0, make_sector(16, {}));
  start();
  auto s = screen();
  EXPECT_EQ(s.row(2), std::string(15, ' ') + header);
  EXPECT_EQ(s.row(18), std::string(18, ' ') + "16");
}

TEST_F(Listing, SizesAndActiveMarks) {
  set_disk(0,
           make_sector(
               4, {{0x01, 0x50, 1}, {0x80, 0x01, 3}, {0xFF, 0x00, 8}, {0x00, 0x51, 0xFFFFFFFF}}));
  set_unit('D');
  start();
  auto s = screen();
  // Boot indicator 0x01 counts as active just like 0x80. The third entry has 0xFF but type 0, so
  // it gets no mark.
  EXPECT_EQ(s.row(3).substr(18), " 1        A     R-O    D:        0");
  EXPECT_EQ(s.row(4).substr(18), " 2        A     ZAN    C:        1");
  EXPECT_EQ(s.row(5).substr(18), " 3");
  EXPECT_EQ(s.row(6).substr(18), " 4              W/R    E:    2147483647");
  EXPECT_EQ(editor.partitions.zan_type, 0x01);
}

// Each disk's sizes count its own logical sector: the sector count times
// its size in KiB. Past the field's five digits and past 32 bits a size
// takes the room it needs; 512-byte sectors give half the count as ever.
TEST_F(Listing, SizesCountEachDisksLogicalSector) {
  const struct {
    uint8_t units[2]; // disks 0x80, 0x81
    // Sizes of partitions 1, 2 and 5; the last is the second disk's first entry. With units {2,
    // 8}: 32 * 2 / 2 = 32, 4294967295 * 2 / 2 = 4294967295 and 100 * 8 / 2 = 400.
    std::string size_1, size_2, size_5;
  } cases[] = {
      {{1, 1}, "16", "2147483647", "50"},
      {{2, 8}, "32", "4294967295", "400"},
      // The largest count's size of 4096-byte sectors needs 11 digits.
      {{8, 4}, "128", "17179869180", "200"},
      {{4, 2}, "64", "8589934590", "100"},
  };
  // The size field: right-aligned in five columns, or as wide as it is.
  const auto field = [](const std::string &size) {
    // The length is unsigned, so 5 - 11 would wrap to a huge blank count; the comparison gives 0
    // instead.
    return std::string(size.size() < 5 ? 5 - size.size() : 0, ' ') + size;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.units[0]) << " and " << int(c.units[1]));
    sim::reset();
    set_disk(0, make_sector(4, {{0x80, 0x04, 32}, {0, 0x50, 0xFFFFFFFF}}));
    set_disk(1, make_sector(4, {{0, 0x51, 100}}));
    m().disks[0].sector_units = c.units[0];
    m().disks[1].sector_units = c.units[1];
    set_unit('D');
    start();
    auto s = screen();
    EXPECT_EQ(s.row(3).substr(18), " 1        A     ZAN    C:    " + field(c.size_1));
    EXPECT_EQ(s.row(4).substr(18), " 2              R-O    D:    " + field(c.size_2));
    EXPECT_EQ(s.row(7).substr(18), " 5              W/R    E:    " + field(c.size_5));
  }
}

TEST_F(Listing, FailedStartEndsWith255BeforeHeaderAndProbe) {
  set_disk(0, make_sector(0, {}));
  set_disk(1, make_sector(4, {}));
  auto r = start();
  EXPECT_EQ(r.exit_status, 255);
  EXPECT_TRUE(m().probes.empty());
  // The run ends after the first disk's read, so the good second disk is not touched.
  EXPECT_EQ(m().disk_calls.size(), 1u);
  auto s = screen();
  EXPECT_EQ(s.row(2), "Unbekannter Festplattentyp !");
  EXPECT_EQ(s.row(3), "");
  EXPECT_EQ(m().keys.size(), 1u); // no prompt was asked

  sim::reset(); // no first disk at all
  auto r2 = start();
  EXPECT_EQ(r2.exit_status, 255);
  EXPECT_EQ(screen().row(2), "Unbekannte Geraetetreibereinheit");
}

TEST_F(Listing, UnreadableSecondDiskIsSilent) {
  set_disk(0, make_sector(4, {}));
  set_disk(1, make_sector(16, {}));
  // The status is filled in for each call, but only a true return makes the call fail, here for
  // disk 0x81.
  m().fault = [](uint32_t, uint8_t, uint8_t drive, disk_status &f) {
    f = disk_status{4, true};
    return drive == 0x81;
  };
  start();
  EXPECT_EQ(editor.partitions.part_count, 4);
  EXPECT_EQ(screen().row(2), std::string(15, ' ') + header);
  // The failure sets the carry flag, which for the first disk would lead to an extended error
  // query; for the second none is made.
  EXPECT_EQ(m().extended_error_calls, 0);
}

} // namespace
