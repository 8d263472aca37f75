#include <gtest/gtest.h>

#include "core/terminal/line_buffer.h"
#include "core/terminal/prompt.h"
#include "core/terminal/screen.h"
#include "platform/sim/sim_machine.h"
#include "screen_model.h"

namespace {

const char *const prompt_text = "RETURN --> zurueck zu ZAN): ";
constexpr int16_t message_row = 23; // the editor's; any row the caller names
const std::string message = "Nur Partitions fuer ZAN koennen geaendert werden !";

class PromptedInput : public ::testing::Test {
protected:
  void SetUp() override { sim::reset(); }
  void keys(const std::string &k) {
    for (char c : k)
      sim::current().keys.push_back(static_cast<uint8_t>(c));
  }
  // The message row holds a message, as a rejected earlier answer leaves it.
  void leave_message() { put_text(message_row, 0, message.c_str(), 12); }
  test::screen_model screen() {
    test::screen_model s;
    s.feed(sim::current().console);
    return s;
  }
  std::string echo_at(int row, int column) {
    std::string text = screen().row(row);
    return text.size() > size_t(column) ? text.substr(column) : "";
  }
};

TEST_F(PromptedInput, NumericAnswers) {
  struct {
    std::string typed;
    int16_t answer;
    std::string echo; // what stays on the screen from the input column on
  } cases[] = {
      {"\r", -1, ""},
      {"12\b\b\r", -1, ""},
      {"\b\b3\r", 3, "3"},
      {"0\r", 0, "0"},
      {"007\r", 7, "007"},
      {"32\r", 32, "32"},
      {"32767\r", 32767, "32767"},
      {"32768\r", 32767, "32768"},
      {"99999999999\r", 32767, "99999999999"},
      {"a1 +-x2\r", 12, "12"},
      {"1\xb2\r", 1, "1"}, // a high-bit digit is no digit
      {std::string("4\0"
                   "5\r",
                   4),
       45, "45"}, // the zero byte is dropped
      {"1\x1b"
       "2\r",
       12, "12"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    sim::reset();
    keys(c.typed);
    EXPECT_EQ(ask_number(20, 34, prompt_text, 0, message_row), c.answer) << c.typed;
    EXPECT_EQ(echo_at(20, 63), c.echo) << c.typed;
  }
}

TEST_F(PromptedInput, SingleKeyAnswers) {
  struct {
    std::string typed;
    int16_t answer;
    size_t keys_left;
  } cases[] = {
      {"\r", 0, 0},     {"\x03", 0, 0},
      {"d", 'd', 0},    {"dx", 'd', 1},  // no RETURN needed: the next key stays unread
      {"\x1b", 27, 0},  {"\x8d", 13, 0}, // stored as 13, not taken for RETURN
      {"\xc4", 'D', 0}, {"\xb5", '5', 0},
      {"\b7", '7', 0},  {std::string("\0H", 2), 63, 1}, // the zero byte: the input column
      {"\x80", 63, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.typed));
    sim::reset();
    keys(c.typed);
    EXPECT_EQ(ask_key(9, 34, prompt_text, 0, message_row), c.answer) << int(uint8_t(c.typed[0]));
    EXPECT_EQ(sim::current().keys.size(), c.keys_left);
  }
}

TEST_F(PromptedInput, ZeroByteGivesTheLowBitsOfTheInputColumn) {
  // 72 at the new-type prompt with D offered, 30 at the new-ZAN prompt.
  keys(std::string("\0\0", 2));
  EXPECT_EQ(ask_key(14, 43, prompt_text, 0, message_row), 72);
  EXPECT_EQ(ask_key(15, 0, "Nr. der neuen ZAN-Partition: ", 0, message_row), 30);
}

TEST_F(PromptedInput, EchoAndErasureBytes) {
  keys("12\b\b\r");
  ask_number(20, 34, prompt_text, 0, message_row);
  const std::string &out = sim::current().console;
  std::string expected_tail =
      std::string("\x1b[21;64f") + "12" + "\b \b" + "\b \b" + "\x1b[24;1f" + std::string(80, ' ');
  ASSERT_GE(out.size(), expected_tail.size());
  EXPECT_EQ(out.substr(out.size() - expected_tail.size()), expected_tail);
  // The prompt text itself, at column 34 with no attribute sequence.
  EXPECT_EQ(out.substr(0, out.size() - expected_tail.size()),
            std::string("\x1b[21;35f") + prompt_text + "\x1b[0m");
}

TEST_F(PromptedInput, AnswerClearsTheMessageRowButCtrlCDoesNot) {
  leave_message();
  keys("12\x03");
  EXPECT_EQ(ask_number(20, 34, prompt_text, 0, message_row), 0);
  EXPECT_EQ(screen().row(23), message);
  EXPECT_EQ(echo_at(20, 63), "12");

  keys("\r");
  EXPECT_EQ(ask_number(20, 34, prompt_text, 0, message_row), -1);
  EXPECT_EQ(screen().row(23), "");

  leave_message();
  keys("5");
  EXPECT_EQ(ask_key(9, 34, prompt_text, 0, message_row), '5');
  EXPECT_EQ(screen().row(23), "");
}

TEST_F(PromptedInput, TheInputColumnFollowsThePromptText) {
  keys("x");
  ask_key(9, 34, prompt_text, 0, message_row);
  test::screen_model s = screen();
  EXPECT_EQ(s.row(9).find('x'), 63u);
}

TEST_F(PromptedInput, TypedTextNeverRunsPastLineBuffer) {
  line_buffer[49] = 'Z'; // the byte a 50th character would overwrite
  keys(std::string(60, '1') + "\r");
  EXPECT_EQ(ask_number(20, 34, prompt_text, 0, message_row), 32767);
  EXPECT_EQ(echo_at(20, 63), std::string(49, '1')); // the 50th and later are not echoed
  EXPECT_EQ(line_buffer[49], 0);
}

} // namespace
