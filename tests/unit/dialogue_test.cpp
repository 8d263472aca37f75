#include "editor_fixture.h"
#include "expected_texts.h"

#include "core/editor/editor_state.h"

namespace {

using test::count_of;
using test::editor_test;
using test::entry;
using test::make_sector;

using test::not_changeable;
using test::selection_text;

class Dialogue : public editor_test {
protected:
  // 4, 8, 16 or 32 partitions of the given type each.
  void disks_with(int count, uint8_t type = 0x50) {
    int first = count >= 16 ? 16 : 4;
    set_disk(0, make_sector(first, std::vector<entry>(first, entry{0, type, 100})));
    if (count > first)
      set_disk(1,
               make_sector(count - first, std::vector<entry>(count - first, entry{0, type, 100})));
  }
  size_t selection_prompts() const { return count_of(sim::current().console, selection_text); }
};

TEST_F(Dialogue, PromptRowByPartitionCount) {
  struct {
    int count;
    int row;
  } cases[] = {{4, 9}, {8, 13}, {16, 20}, {32, 20}};
  for (auto c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " partitions");
    sim::reset();
    disks_with(c.count);
    keys("\r");
    auto r = run();
    EXPECT_FALSE(r.input_ended);
    EXPECT_EQ(editor.prompt_row, c.row);
    auto s = screen();
    EXPECT_EQ(s.row(c.row), selection_text + " RETURN --> zurueck zu ZAN):");
    EXPECT_EQ(selection_prompts(), 1u);
  }
}

// The answer at the selection prompt: with fewer than 10 partitions a single
// key, with more the digits up to RETURN. An answer that names no partition
// asks again; one that does reaches the new-type prompt, on the row below.
TEST_F(Dialogue, SelectionOutcomes) {
  struct {
    int partitions;
    std::string keys;
    size_t prompts;   // how often the selection prompt was shown
    int16_t selected; // the partition the new-type prompt asks about; 0: none
  } cases[] = {
      {4, "\r", 1, 0},         {4, "\x03", 1, 0},     {4, "5\r", 2, 0},      {4, "9\r", 2, 0},
      {4, "0\r", 2, 0},        {4, "x\r", 2, 0},      {4, "\x8d\r", 2, 0}, // 13 stored, no digit
      {4, "1\r", 1, 1},        {4, "\xb4\r", 1, 4}, // a high-bit 4 is the digit 4
      {8, "8\r", 1, 8},                             // one key, no RETURN
      {16, "\r", 1, 0},        {16, "\x03\r", 2, 0},  {16, "0\r\r", 2, 0},   {16, "17\r\r", 2, 0},
      {16, "99999\r\r", 2, 0}, {16, "16\r\r", 1, 16}, {16, "007\r\r", 1, 7}, {16, "1\b\r", 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.partitions << " partitions, keys " << ::testing::PrintToString(c.keys));
    sim::reset();
    disks_with(c.partitions);
    keys(c.keys);
    auto r = run();
    EXPECT_FALSE(r.input_ended);
    EXPECT_EQ(selection_prompts(), c.prompts);
    EXPECT_EQ(editor.selected_part, c.selected);
    EXPECT_EQ(m().console.find("Neuer Partition-Typ (") != std::string::npos, c.selected != 0);
    if (c.selected != 0) {
      EXPECT_EQ(screen().row(editor.prompt_row + 1).substr(0, 21), "Neuer Partition-Typ (");
    }
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(m().restarts, 0);
    EXPECT_EQ(screen().row(23), "");
  }
}

TEST_F(Dialogue, UnchangeablePartitionMessageStaysUntilTheNextAnswer) {
  for (uint8_t type : {0x05, 0x00, 0x96, 0x02}) {
    SCOPED_TRACE(::testing::Message() << "type " << int(type));
    sim::reset();
    set_disk(0, make_sector(4, {{0, type, 10}, {0, 0x50, 10}}));
    keys("1");
    auto r = run(); // the keys end while the selection prompt waits again
    EXPECT_TRUE(r.input_ended);
    EXPECT_EQ(screen().row(23), not_changeable) << int(type);
    EXPECT_EQ(screen().attributes(23, 0), 12);
    EXPECT_EQ(selection_prompts(), 2u);

    sim::reset();
    set_disk(0, make_sector(4, {{0, type, 10}, {0, 0x50, 10}}));
    keys("1x");
    run();
    EXPECT_EQ(screen().row(23), "") << "cleared by the answer after it";
  }
}

TEST_F(Dialogue, ChangeableTypesReachTheNewTypePrompt) {
  for (uint8_t type : {0x01, 0x04, 0x50, 0x51}) {
    SCOPED_TRACE(::testing::Message() << "type " << int(type));
    sim::reset();
    set_disk(0, make_sector(4, {{0, type, 10}}));
    keys("1\r");
    run();
    EXPECT_NE(m().console.find("Neuer Partition-Typ ("), std::string::npos) << int(type);
    EXPECT_EQ(m().console.find(not_changeable), std::string::npos);
  }
}

TEST_F(Dialogue, LeavingWithoutARestartWritesNothing) {
  disks_with(8);
  keys("\r");
  auto r = run();
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(m().restarts, 0);
  EXPECT_EQ(disk(0), original_[0]);
  EXPECT_EQ(disk(1), original_[1]);
}

// Whether the disks hold what the screen shows decides the exit status and
// the restart: a failed write of either disk is shown on rows 2 and 4; the
// latest write of each disk counts; a move restarts only when every leaving
// write succeeded.
TEST_F(Dialogue, FailedWritesAreShownCountedAndStopTheRestart) {
  struct {
    const char *what;
    std::string keys;
    std::vector<uint32_t> failing; // disk calls that fail (1, 2: the reads)
    int exit_status;
    int restarts;
    std::string row2;
  } cases[] = {
      {"no failure", "2W\r", {}, 0, 0, ""},
      {"0x81 fails", "2W\r", {4}, 3, 0, "Datenfehler"},
      {"0x80 fails", "2W\r", {3}, 3, 0, "Schreibfehler"},
      {"both fail", "2W\r", {3, 4}, 3, 0, "Datenfehler"},
      {"0x81 fails, a later write succeeds", "2W2R\r", {4}, 0, 0, "Datenfehler"},
      {"0x80 fails, then 0x81 does", "2W2R\r", {3, 6}, 3, 0, "Datenfehler"},
      {"move written", "3DR\r", {}, 0, 1, ""},
      {"move: leaving write of 0x81 fails", "3DR\r", {4}, 3, 0, "Datenfehler"},
      {"move: leaving write of 0x80 fails", "3DR\r", {3}, 3, 0, "Schreibfehler"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    sim::reset();
    set_disk(0, make_sector(4, {entry{0x80, 0x04, 100}, entry{0, 0x50, 100}, entry{0, 0x01, 100}}));
    set_disk(1, make_sector(4, {entry{0, 0x51, 100}}));
    m().ext_error = extended_error{29, 1, 4, 2};
    const std::vector<uint32_t> failing = c.failing;
    m().fault = [failing](uint32_t index, uint8_t, uint8_t drive, disk_status &f) {
      // Disk 0x80 with a write fault, 0x81 with a data error and no carry:
      // the texts tell which one was shown last.
      f = drive == first_disk ? disk_status{10, true} : disk_status{4, false};
      for (uint32_t n : failing)
        if (n == index)
          return true;
      return false;
    };
    keys(c.keys);
    auto r = run();
    ASSERT_FALSE(r.input_ended);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(m().restarts, c.restarts);
    auto s = screen();
    EXPECT_EQ(s.row(2).substr(0, c.row2.size()), c.row2);
    if (!c.row2.empty()) {
      EXPECT_EQ(s.attributes(2, 0), 4 | 8);
    }
    // Only disk 0x80's failures (odd calls from 3 on) set the carry flag.
    bool first_failed = false;
    for (uint32_t n : c.failing)
      first_failed = first_failed || n % 2 == 1;
    EXPECT_EQ(s.row(4).substr(0, 15), first_failed ? "ZAN error = 29," : std::string(15, ' '));
    for (const sim::disk_call &call : m().disk_calls)
      EXPECT_EQ(call.guarded, call.op == op_write);
    EXPECT_EQ(m().guard_misuses, 0);
  }
}

} // namespace
