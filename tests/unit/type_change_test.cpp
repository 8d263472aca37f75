#include "editor_fixture.h"
#include "expected_texts.h"

#include "core/editor/editor_state.h"
#include "core/editor/screen_layout.h"

#include <algorithm>

namespace {

using test::count_of;
using test::editor_test;
using test::entry;
using test::entry_pos;
using test::make_sector;

using test::new_type_text;
using test::new_zan_text;
using test::not_changeable;
using test::only_1_to_4;
using test::other_number;
using test::previous_type_text;

class TypeChange : public editor_test {
protected:
  // Two 4-entry disks: 1 the active ZAN partition, 2 read-only, 3 extended,
  // 4 write/read; on the second disk 5 a ZAN partition, 6 read-only, 7 empty,
  // 8 special. The unit driver's first unit is D:.
  void standard_machine() {
    set_disk(0,
             make_sector(4, {{0x80, 0x04, 2000}, {0, 0x50, 400}, {0, 0x05, 300}, {0, 0x51, 200}}));
    set_disk(1, make_sector(4, {{0, 0x04, 100}, {0, 0x50, 100}, {0, 0x00, 0}, {0, 0xA0, 50}}));
    set_unit('D');
  }
  uint8_t boot(int d, int k) const { return sim::current().disks[d].sector[entry_pos(k)]; }
  uint8_t type(int d, int k) const { return sim::current().disks[d].sector[entry_pos(k) + 4]; }
  // Offsets changed on disk d since the start, other than the listed ones.
  void expect_only_changed(int d, std::vector<int> offsets) {
    EXPECT_EQ(test::differing_offsets(original_[d], disk(d)), offsets) << "disk " << d;
  }
  // Partition 1 of disk 0x80 inactive with type `first_type`, partition 2
  // the active one with type `second_type`; no other byte of disk 0x80
  // changed.
  void expect_moved_from_1_to_2(uint8_t first_type, uint8_t second_type) {
    EXPECT_EQ(type(0, 1), first_type);
    EXPECT_EQ(boot(0, 1), 0x00);
    EXPECT_EQ(type(0, 2), second_type);
    EXPECT_EQ(boot(0, 2), 0x80);
    expect_only_changed(0, {0x1BE, 0x1BE + 4, 0x1CE, 0x1CE + 4});
  }
  // Partition 1 of disk 0x80 read-only and inactive, partition 2 the active
  // ZAN partition with type 0x01 (that of the ZAN partition listed last);
  // no other byte of either disk changed.
  void expect_zan_moved_from_1_to_2() {
    expect_moved_from_1_to_2(0x50, 0x01);
    expect_only_changed(1, {});
  }
  const std::vector<sim::mode_switch> &switches() const { return sim::current().mode_switches; }
  size_t shown(const std::string &text) const { return count_of(sim::current().console, text); }
  // The status mark that the listing shows now for partition n.
  char status_mark(int16_t n) const {
    const std::string row = screen().row(listing_row(n));
    const size_t at = listing_column(editor.partitions.part_count, n) + status_column;
    return at < row.size() ? row[at] : ' ';
  }
};

TEST_F(TypeChange, NewTypePromptOffersDOnlyForInactivePartitions1To4) {
  const std::string with_d =
      "Neuer Partition-Typ ( D ZAN, W W/R, R R/O, RETURN --> zurueck zu ZAN):";
  const std::string without_d = "Neuer Partition-Typ ( W W/R, R R/O, RETURN --> zurueck zu ZAN):";
  struct {
    std::string select;
    std::string row; // row 14 while the answer is awaited
  } cases[] = {{"2", with_d}, {"4", with_d}, {"1", without_d}, {"6", without_d}};
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.select));
    sim::reset();
    standard_machine();
    keys(c.select);
    EXPECT_TRUE(run().input_ended);
    EXPECT_EQ(screen().row(14), c.row) << c.select;
    EXPECT_EQ(screen().cursor_column(), c.row == with_d ? 72 : 65) << c.select;
  }
}

TEST_F(TypeChange, NewTypeOutcomesForAnInactiveReadOnlyPartition) {
  struct {
    std::string keys;
    uint8_t type_after;
    std::vector<sim::mode_switch> switches;
    size_t new_type_prompts;
    bool written;
  } cases[] = {
      {"2\r", 0x50, {}, 1, false},
      {"2\x03", 0x50, {}, 1, false},
      {"2x\r", 0x50, {}, 2, false},
      {"2\xc4\r\r", 0x50, {}, 1, false}, // D: the previous-type prompt, left there
      {"2w\r", 0x51, {{4, 1, 1}}, 1, true},
      {"2W\r", 0x51, {{4, 1, 1}}, 1, true},
      {"2r\r", 0x50, {{4, 0, 1}}, 1, true},
      {"2R\r", 0x50, {{4, 0, 1}}, 1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    sim::reset();
    standard_machine();
    keys(c.keys);
    auto r = run();
    EXPECT_FALSE(r.input_ended) << c.keys;
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(type(0, 2), c.type_after) << c.keys;
    ASSERT_EQ(switches().size(), c.switches.size()) << c.keys;
    for (size_t i = 0; i < c.switches.size(); ++i) {
      EXPECT_EQ(switches()[i].drive, c.switches[i].drive) << c.keys;
      EXPECT_EQ(switches()[i].mode, c.switches[i].mode) << c.keys;
      EXPECT_EQ(switches()[i].count, 1);
    }
    EXPECT_EQ(shown(new_type_text), c.new_type_prompts) << c.keys;
    EXPECT_EQ(writes(), c.written ? std::vector<uint8_t>({0x80, 0x81}) : std::vector<uint8_t>{});
    EXPECT_EQ(m().restarts, 0);
    expect_only_changed(0, c.type_after != 0x50 ? std::vector<int>{0x1CE + 4} : std::vector<int>{});
    expect_only_changed(1, {});
  }
}

TEST_F(TypeChange, DIsRefusedForTheActiveAndForPartitionsAbove4) {
  standard_machine();
  keys("1d\r");
  run();
  EXPECT_EQ(shown(new_type_text), 2u);
  EXPECT_EQ(screen().row(23), "");
  EXPECT_EQ(shown(only_1_to_4), 0u);

  sim::reset();
  standard_machine();
  keys("6D");
  EXPECT_TRUE(run().input_ended);
  EXPECT_EQ(shown(new_type_text), 2u);
  EXPECT_EQ(screen().row(23), only_1_to_4);
  EXPECT_EQ(screen().attributes(23, 0), 12);
  expect_only_changed(1, {});
}

TEST_F(TypeChange, ChangeRedrawsTheListingWithTheNewTypeAndLetters) {
  standard_machine();
  keys("2w");
  EXPECT_TRUE(run().input_ended);
  auto s = screen();
  EXPECT_EQ(s.row(4).substr(18), " 2              W/R    D:      200");
  EXPECT_EQ(s.row(6).substr(18), " 4              W/R    E:      100");
  EXPECT_EQ(s.row(13).substr(0, 33), "Nr. der zu aendernden Partition (");
  EXPECT_EQ(s.row(14), ""); // the selection prompt cleared the new-type row
}

TEST_F(TypeChange, UnitNumbers) {
  struct {
    const char *name;
    uint8_t first_letter; // 0: no unit driver
    int selected;
    std::vector<sim::mode_switch> expected;
  } cases[] = {
      // Partition 2 read-only before it: k = 2, D: + 1 = E: (drive 5).
      {"second unit", 'D', 6, {{5, 1, 1}}},
      // A ZAN partition turned write/read counts itself.
      {"ZAN partition", 'D', 5, {{5, 1, 1}}},
      {"first letter A", 'A', 2, {{1, 1, 1}}},
      {"no unit driver", 0, 6, {}},
      // A reply that is no drive letter would wrap into an unrelated drive.
      {"beyond 8 bits", 0xF0, 6, {}},
      {"below A", '9', 2, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    sim::reset();
    // Partition 2 is the only read-only or write/read partition among 1 to 5.
    set_disk(0, make_sector(4, {{0x80, 0x04, 2000}, {0, 0x50, 400}, {0, 0x05, 300}}));
    set_disk(1, make_sector(4, {{0, 0x01, 100}, {0, 0x50, 100}}));
    if (c.first_letter)
      m().units[1] = sim::unit_answer{true, {c.first_letter, 0}};
    keys(std::to_string(c.selected) + "W\r");
    run();
    ASSERT_EQ(switches().size(), c.expected.size()) << c.name;
    if (!c.expected.empty()) {
      EXPECT_EQ(switches()[0].drive, c.expected[0].drive) << c.name;
      EXPECT_EQ(switches()[0].mode, c.expected[0].mode) << c.name;
    }
    // The type change and the write happen in every case.
    EXPECT_EQ(writes().size(), 2u) << c.name;
  }
}

TEST_F(TypeChange, NoModeSwitchBeyondZ) {
  std::vector<entry> es(16, entry{0, 0x50, 2});
  for (int selected : {23, 24}) {
    SCOPED_TRACE(::testing::Message() << "partition " << selected);
    sim::reset();
    set_disk(0, make_sector(16, es));
    set_disk(1, make_sector(16, es));
    set_unit('D');
    keys(std::to_string(selected) + "\rW\r");
    run();
    // The 23rd unit from D: is Z:; the 24th has no drive.
    if (selected == 23) {
      ASSERT_EQ(switches().size(), 1u);
      EXPECT_EQ(switches()[0].drive, 26);
    } else {
      EXPECT_TRUE(switches().empty());
    }
    EXPECT_EQ(writes(), (std::vector<uint8_t>{0x80, 0x81}));
    EXPECT_EQ(type(1, selected - 16), 0x51);
  }
}

TEST_F(TypeChange, NewZanPromptChecksInOrder) {
  struct {
    std::string answer;
    std::string message; // on row 23 while the prompt is asked again
    bool accepted;
  } cases[] = {
      {"5", only_1_to_4, false},
      {"9", only_1_to_4, false},
      {"0", other_number, false},
      {"1", other_number, false},
      {"3", not_changeable, false},
      {"x", "", false},
      {"4", "", true}, // the last partition that can boot
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.answer));
    sim::reset();
    standard_machine();
    keys("1R" + c.answer);
    EXPECT_TRUE(run().input_ended) << c.answer;
    EXPECT_EQ(screen().row(23), c.message) << c.answer;
    EXPECT_EQ(shown(new_zan_text), c.accepted ? 1u : 2u) << c.answer;
    EXPECT_EQ(writes(), c.accepted ? std::vector<uint8_t>({0x80, 0x81}) : std::vector<uint8_t>{})
        << c.answer;
    if (c.accepted) {
      EXPECT_EQ(boot(0, 4), 0x80);
      EXPECT_EQ(type(0, 4), 0x04);
      EXPECT_EQ(type(0, 1), 0x50);
    }
  }
}

// RETURN or Ctrl-C at the third question of either road leaves at once.
TEST_F(TypeChange, LeavingAtTheNewZanOrPreviousTypePromptChangesNothing) {
  struct {
    const char *prompt;
    std::string keys;
  } cases[] = {
      {"new ZAN", "1W\r"},
      {"new ZAN", "1W\x03"},
      {"previous type", "2D\r"},
      {"previous type", "2D\x03"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.prompt << " " << ::testing::PrintToString(c.keys));
    sim::reset();
    standard_machine();
    keys(c.keys);
    auto r = run();
    EXPECT_FALSE(r.input_ended);
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(switches().empty());
    EXPECT_EQ(m().restarts, 0);
    expect_only_changed(0, {});
    expect_only_changed(1, {});
  }
}

TEST_F(TypeChange, ActivePartitionMadeReadOnlyNamesItsSuccessor) {
  standard_machine();
  keys("1R2\r");
  auto r = run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(type(0, 1), 0x50);
  EXPECT_EQ(boot(0, 1), 0x00);
  EXPECT_EQ(type(0, 2), 0x04);
  EXPECT_EQ(boot(0, 2), 0x80);
  // Partition 1 is the first unit now: D:, read-only.
  ASSERT_EQ(switches().size(), 1u);
  EXPECT_EQ(switches()[0].drive, 4);
  EXPECT_EQ(switches()[0].mode, 0);
  // Written at once, and again on leaving before the restart.
  EXPECT_EQ(writes(), (std::vector<uint8_t>{0x80, 0x81, 0x80, 0x81}));
  EXPECT_EQ(m().restarts, 1);
  expect_only_changed(0, {0x1BE, 0x1BE + 4, 0x1CE, 0x1CE + 4});
  expect_only_changed(1, {});
}

TEST_F(TypeChange, MovingTheZanPartition) {
  // Boot indicators of entries 1 to 4 before the move (partition 2 is the
  // one selected); the previous ZAN partition is the last other active one.
  using boots = std::array<uint8_t, 4>;
  struct {
    std::string old_type_key;
    uint8_t old_type;
    boots before;
    int previous; // the entry that is demoted
  } cases[] = {
      {"W", 0x51, {0x80, 0, 0, 0}, 1},
      {"w", 0x51, {0x80, 0, 0, 0}, 1},
      {"R", 0x50, {0x80, 0, 0, 0}, 1},
      {"r", 0x50, {0x80, 0, 0, 0}, 1},
      {"x\xd2", 0x50, {0x80, 0, 0, 0}, 1},
      // Listed "A" but not 0x80: D is a move, and it demotes partition 1.
      {"R", 0x50, {0x80, 0x01, 0, 0}, 1},
      {"W", 0x51, {0, 0, 0, 0x80}, 4},
      // Two active entries: the last one is the previous ZAN partition, and
      // the other one is cleared too.
      {"R", 0x50, {0x80, 0, 0x80, 0}, 3},
      {"W", 0x51, {0x80, 0, 0x01, 0}, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.old_type_key) + " from entry " +
                 std::to_string(c.previous));
    sim::reset();
    standard_machine();
    for (int k = 1; k <= 4; ++k)
      m().disks[0].sector[entry_pos(k)] = c.before[k - 1];
    keys("2D" + c.old_type_key);
    EXPECT_TRUE(run().input_ended);
    // In memory only: nothing written, nothing sent.
    EXPECT_TRUE(writes().empty());
    EXPECT_TRUE(switches().empty());
    EXPECT_EQ(shown(previous_type_text), c.old_type_key.size());
    EXPECT_EQ(screen().row(4).substr(18, 20), " 2        A     ZAN ");
    EXPECT_EQ(editor.restart_pending, true);
    const uint8_t *image = editor.partitions.boot_sectors;
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(k);
      const int at = entry_pos(k);
      if (k == c.previous) {
        EXPECT_EQ(image[at], 0x00);
        EXPECT_EQ(image[at + 4], c.old_type);
      } else if (k == 2) {
        EXPECT_EQ(image[at], 0x80);
        EXPECT_EQ(image[at + 4], 0x04);
      } else {
        // Partition 2 is the one active entry among 1 to 4 now.
        EXPECT_EQ(image[at], 0x00);
        EXPECT_EQ(image[at + 4], original_[0][at + 4]);
      }
    }
    EXPECT_EQ(type(0, c.previous), original_[0][entry_pos(c.previous) + 4])
        << "the disk keeps the old ZAN partition until leaving";
  }
  // Leaving after a move writes the images and restarts.
  sim::reset();
  standard_machine();
  keys("2DW\r");
  auto r = run();
  EXPECT_FALSE(r.input_ended);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(writes(), (std::vector<uint8_t>{0x80, 0x81}));
  EXPECT_EQ(m().restarts, 1);
  expect_moved_from_1_to_2(0x51, 0x04);
  expect_only_changed(1, {});
}

// Other programs leave tables with several active entries among 1 to 4,
// which a PC's boot code refuses: a move leaves only its partition active
// there, in the same write, and keeps every type other than the two it
// sets. Entries above 4 boot nothing and keep their indicators.
TEST_F(TypeChange, MoveLeavesOneActiveEntryAmong1To4) {
  struct {
    const char *name;
    int layout; // entries of each disk
    std::vector<entry> first, second;
    std::string keys;
    bool input_ended;         // the session ends before leaving
    std::vector<entry> after; // partitions 1 to after.size() of disk 0x80
    std::vector<uint8_t> writes;
  } cases[] = {
      {"D with entries 1 and 3 active",
       4,
       {{0x80, 0x04, 2000}, {0, 0x50, 400}, {0x80, 0x01, 300}, {0, 0x51, 200}},
       {},
       "2DR\r",
       false,
       {{0, 0x04, 2000}, {0x80, 0x01, 400}, {0, 0x50, 300}, {0, 0x51, 200}},
       {0x80, 0x81}},
      {"D with three indicators, one not 0x80",
       4,
       {{0x01, 0x04, 2000}, {0, 0x50, 400}, {0x80, 0x51, 300}, {0x80, 0x04, 200}},
       {},
       "2DW\r",
       false,
       {{0, 0x04, 2000}, {0x80, 0x04, 400}, {0, 0x51, 300}, {0, 0x51, 200}},
       {0x80, 0x81}},
      // The write the change makes at once carries the cleared indicator:
      // the session ends before leaving writes again.
      {"new ZAN partition after R with entry 4 active",
       4,
       {{0x80, 0x04, 2000}, {0, 0x50, 400}, {0, 0x05, 300}, {0x80, 0x51, 200}},
       {},
       "1R2",
       true,
       {{0, 0x50, 2000}, {0x80, 0x04, 400}, {0, 0x05, 300}, {0, 0x51, 200}},
       {0x80, 0x81}},
      {"new ZAN partition after W is the other active entry",
       4,
       {{0x80, 0x04, 2000}, {0, 0x50, 400}, {0x80, 0x51, 300}},
       {},
       "1W3\r",
       false,
       {{0, 0x51, 2000}, {0, 0x50, 400}, {0x80, 0x04, 300}},
       {0x80, 0x81, 0x80, 0x81}},
      {"entry 5 of a 16-entry disk and disk 0x81 keep theirs",
       16,
       {{0x80, 0x04, 2000}, {0, 0x50, 400}, {0, 0x51, 300}, {0x80, 0x50, 200}, {0x80, 0x01, 100}},
       {{0x80, 0x01, 100}},
       "2\rDR\r",
       false,
       {{0, 0x04, 2000}, {0x80, 0x01, 400}, {0, 0x51, 300}, {0, 0x50, 200}, {0x80, 0x01, 100}},
       {0x80, 0x81}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    sim::reset();
    set_disk(0, make_sector(c.layout, c.first));
    set_disk(1, make_sector(c.layout, c.second));
    set_unit('D');
    keys(c.keys);
    auto r = run();
    EXPECT_EQ(r.input_ended, c.input_ended);
    EXPECT_EQ(writes(), c.writes);
    EXPECT_EQ(m().restarts, c.input_ended ? 0 : 1);
    std::vector<int> changed;
    for (size_t i = 0; i < c.after.size(); ++i) {
      const int k = static_cast<int>(i + 1);
      SCOPED_TRACE(k);
      EXPECT_EQ(boot(0, k), c.after[i].boot_indicator);
      EXPECT_EQ(type(0, k), c.after[i].type);
      if (c.first[i].boot_indicator != c.after[i].boot_indicator)
        changed.push_back(entry_pos(k));
      if (c.first[i].type != c.after[i].type)
        changed.push_back(entry_pos(k) + 4);
    }
    std::sort(changed.begin(), changed.end());
    expect_only_changed(0, changed);
    expect_only_changed(1, {});
  }
}

TEST_F(TypeChange, MoveWithoutAnActivePartitionNeedsNoPreviousType) {
  set_disk(0, make_sector(4, {{0, 0x04, 2000}, {0, 0x50, 400}}));
  set_disk(1, make_sector(4, {{0x80, 0x04, 100}})); // the second disk's own active entry
  keys("2D\r");
  auto r = run();
  EXPECT_FALSE(r.input_ended);
  EXPECT_EQ(shown(previous_type_text), 0u);
  EXPECT_EQ(type(0, 2), 0x04);
  EXPECT_EQ(boot(0, 2), 0x80);
  EXPECT_EQ(m().restarts, 1);
  expect_only_changed(0, {0x1CE, 0x1CE + 4});
  expect_only_changed(1, {});
}

TEST_F(TypeChange, NewZanPartitionNeverGetsType0) {
  struct {
    const char *name;
    std::string keys;
    uint32_t sectors; // of the partition becoming the ZAN partition
    uint8_t expected;
  } cases[] = {
      {"move, small", "2DR\r", 32679, 0x01},
      {"move, large", "2DR\r", 32680, 0x04},
      {"successor, small", "1W2\r", 2000, 0x01},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    sim::reset();
    // No type 1 or 4 anywhere: the active partition is read-only.
    set_disk(0, make_sector(4, {{0x80, 0x50, 100}, {0, 0x51, c.sectors}}));
    set_unit('D');
    keys(c.keys);
    run();
    EXPECT_EQ(type(0, 2), c.expected) << c.name;
    EXPECT_EQ(boot(0, 2), 0x80) << c.name;
    EXPECT_EQ(m().restarts, 1) << c.name;
  }
}

TEST_F(TypeChange, MoveDemotesTheZanPartitionOfTheFirstDiskNotTheSecond) {
  for (int layout : {4, 16}) {
    SCOPED_TRACE(::testing::Message() << layout << "-entry disks");
    sim::reset();
    std::vector<entry> first(layout), second(layout);
    first[0] = entry{0x80, 0x04, 2000};
    first[1] = entry{0, 0x50, 400};
    second[0] = entry{0x80, 0x01, 100}; // disk 0x81's own active entry, listed last
    set_disk(0, make_sector(layout, first));
    set_disk(1, make_sector(layout, second));
    set_unit('D');
    keys(layout == 4 ? "2DR\r" : "2\rDR\r");
    run();
    EXPECT_EQ(status_mark(static_cast<int16_t>(layout + 1)), 'A')
        << "the listing still marks the second disk's entry";
    EXPECT_EQ(status_mark(1), ' ') << layout;
    EXPECT_EQ(status_mark(2), 'A') << layout;
    expect_zan_moved_from_1_to_2();
    EXPECT_EQ(m().restarts, 1);
  }
}

// Only partitions 1 to 4 boot the machine: the second disk's own active
// entry turned write/read leaves disk 0x80 as it was and restarts nothing.
TEST_F(TypeChange, SecondDisksActiveEntryTurnedWriteReadNamesNoSuccessor) {
  for (int layout : {4, 16}) {
    SCOPED_TRACE(::testing::Message() << layout << "-entry disks");
    sim::reset();
    set_disk(0, make_sector(layout, {{0x80, 0x01, 2000}, {0, 0x50, 400}}));
    set_disk(1, make_sector(layout, {{0x80, 0x01, 100}}));
    set_unit('D');
    keys(std::to_string(layout + 1) + (layout == 4 ? "" : "\r") + "W\r");
    auto r = run();
    EXPECT_FALSE(r.input_ended) << layout;
    EXPECT_EQ(shown(new_zan_text), 0u) << layout;
    EXPECT_EQ(type(1, 1), 0x51) << layout;
    EXPECT_EQ(boot(1, 1), 0x00) << layout;
    expect_only_changed(0, {});
    expect_only_changed(1, {0x1BE, 0x1BE + 4});
    // Partition 2 is the first unit: this one is E:.
    ASSERT_EQ(switches().size(), 1u) << layout;
    EXPECT_EQ(switches()[0].drive, 5);
    EXPECT_EQ(switches()[0].mode, 1);
    EXPECT_EQ(writes(), (std::vector<uint8_t>{0x80, 0x81})) << layout;
    EXPECT_FALSE(editor.restart_pending);
    EXPECT_EQ(m().restarts, 0) << layout;
  }
}

TEST_F(TypeChange, ActivePartition1NamesItsSuccessorBesideASecondActiveDisk) {
  set_disk(0, make_sector(4, {{0x80, 0x04, 2000}, {0, 0x50, 400}}));
  set_disk(1, make_sector(4, {{0x80, 0x01, 100}}));
  set_unit('D');
  keys("1R2\r");
  run();
  EXPECT_EQ(shown(new_zan_text), 1u);
  expect_zan_moved_from_1_to_2();
  EXPECT_EQ(writes(), (std::vector<uint8_t>{0x80, 0x81, 0x80, 0x81}));
  EXPECT_EQ(m().restarts, 1);
}

TEST_F(TypeChange, MoveAfterTheBootIndicatorWasClearedTakesNoStalePartition) {
  // Partition 1 carries a nonzero boot indicator other than 0x80: it is
  // listed as active, and turning it write/read clears the indicator without
  // naming a successor.
  set_disk(0, make_sector(4, {{0x01, 0x50, 100}, {0, 0x51, 400}, {0, 0x04, 300}}));
  set_unit('D');
  keys("1W2D\r");
  run();
  EXPECT_EQ(status_mark(1), ' ');
  EXPECT_EQ(status_mark(2), 'A');
  EXPECT_EQ(shown(previous_type_text), 0u);
  expect_moved_from_1_to_2(0x51, 0x04); // 0x51: not taken for the previous ZAN partition
}

TEST_F(TypeChange, SixteenPartitionsKeepTheThirdPromptOnRow22) {
  set_disk(0, make_sector(16, {{0x80, 0x04, 2000}, {0, 0x50, 400}}));
  set_unit('D');
  keys("1\rR2");
  EXPECT_TRUE(run().input_ended);
  auto s = screen();
  EXPECT_EQ(s.row(20).substr(0, 33), "Nr. der zu aendernden Partition (");
  EXPECT_EQ(s.row(22), new_zan_text + " 2");

  // With fewer than 16 partitions the selection prompt clears that row.
  sim::reset();
  standard_machine();
  keys("1R2");
  run();
  EXPECT_EQ(screen().row(15), "");
}

TEST_F(TypeChange, SeveralChangesBuildOnEachOther) {
  standard_machine();
  // 4 to read-only, then 2 to write/read, then move the ZAN partition to 4,
  // then 2 back to read-only: each builds on the images the others left.
  keys("4R2W4DW2R\r");
  auto r = run();
  EXPECT_FALSE(r.input_ended);
  EXPECT_EQ(type(0, 4), 0x04);
  EXPECT_EQ(boot(0, 4), 0x80);
  EXPECT_EQ(type(0, 2), 0x50);
  EXPECT_EQ(type(0, 1), 0x51);
  EXPECT_EQ(boot(0, 1), 0x00);
  ASSERT_EQ(switches().size(), 3u);
  EXPECT_EQ(switches()[0].drive, 5); // 4 is the second unit (after 2)
  EXPECT_EQ(switches()[0].mode, 0);
  EXPECT_EQ(switches()[1].drive, 4);
  EXPECT_EQ(switches()[1].mode, 1);
  // After the move partition 1 is write/read too: 2 is the second unit.
  EXPECT_EQ(switches()[2].drive, 5);
  EXPECT_EQ(switches()[2].mode, 0);
  EXPECT_EQ(writes(), (std::vector<uint8_t>{0x80, 0x81, 0x80, 0x81, 0x80, 0x81, 0x80, 0x81}));
  EXPECT_EQ(m().restarts, 1);
}

TEST_F(TypeChange, FailedWriteIsShownAndTheChangeGoesOutWithTheNext) {
  standard_machine();
  m().fault = [](uint32_t index, uint8_t, uint8_t, disk_status &f) {
    f = disk_status{10, true};
    return index == 3; // the first write of disk 0x80
  };
  keys("2W4R\r");
  run();
  EXPECT_EQ(screen().row(2).substr(0, 13), "Schreibfehler");
  EXPECT_EQ(type(0, 2), 0x51);
  EXPECT_EQ(type(0, 4), 0x50);
  expect_only_changed(0, {0x1CE + 4, 0x1EE + 4});
}

} // namespace
