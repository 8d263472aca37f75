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

TEST_F(Dialogue, SingleKeyOutcomes) {
  struct {
    std::string keys;
    size_t prompts;   // how often the selection prompt was shown
    bool to_new_type; // the new-type prompt was reached
  } cases[] = {
      {"\r", 1, false},  {"\x03", 1, false},  {"5\r", 2, false},    {"9\r", 2, false},
      {"0\r", 2, false}, {"x\r", 2, false},   {"\x8d\r", 2, false}, // 13 stored, no digit
      {"1\r", 1, true},  {"\xb4\r", 1, true},                       // a high-bit 4 is the digit 4
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    sim::reset();
    disks_with(4);
    keys(c.keys);
    auto r = run();
    EXPECT_FALSE(r.input_ended) << c.keys;
    EXPECT_EQ(selection_prompts(), c.prompts) << c.keys;
    EXPECT_EQ(m().console.find("Neuer Partition-Typ (") != std::string::npos, c.to_new_type);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(m().restarts, 0);
    EXPECT_EQ(screen().row(23), "");
  }
}

TEST_F(Dialogue, EightPartitionsTakeOneKeyWithoutReturn) {
  disks_with(8);
  keys("8\r");
  run();
  EXPECT_EQ(editor.selected_part, 8);
  EXPECT_EQ(screen().row(14).substr(0, 21), "Neuer Partition-Typ (");
}

TEST_F(Dialogue, NumericOutcomes) {
  struct {
    std::string keys;
    size_t prompts;
    int16_t selected;
  } cases[] = {
      {"\r", 1, 0},        {"\x03\r", 2, 0},  {"0\r\r", 2, 0},   {"17\r\r", 2, 0},
      {"99999\r\r", 2, 0}, {"16\r\r", 1, 16}, {"007\r\r", 1, 7}, {"1\b\r", 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    sim::reset();
    disks_with(16);
    keys(c.keys);
    auto r = run();
    EXPECT_FALSE(r.input_ended) << c.keys;
    EXPECT_EQ(selection_prompts(), c.prompts) << c.keys;
    EXPECT_EQ(editor.selected_part, c.selected) << c.keys;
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

} // namespace
