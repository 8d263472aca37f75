// What the editor receives for what a terminal sends.
#include "platform/posix/terminal/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds the bytes; "|" stands for the timeout passing with nothing typed.
std::vector<uint8_t> decode(const std::string &typed) {
  escape_decoder decoder;
  std::vector<uint8_t> keys;
  for (const char c : typed) {
    key_bytes out;
    if (c == '|')
      decoder.expire(out);
    else
      decoder.feed(static_cast<uint8_t>(c), out);
    keys.insert(keys.end(), out.bytes, out.bytes + out.count);
  }
  return keys;
}

std::vector<uint8_t> ext(uint8_t code) { return {0, code}; }

TEST(Keyboard, TerminalKeysBecomePcKeys) {
  const struct {
    const char *typed;
    std::vector<uint8_t> keys;
  } cases[] = {
      {"\x1b[A", ext(0x48)},
      {"\x1b[B", ext(0x50)},
      {"\x1b[D", ext(0x4B)},
      {"\x1b[C", ext(0x4D)},
      {"\x1bOA", ext(0x48)},
      {"\x1b[H", ext(0x47)},
      {"\x1b[F", ext(0x4F)},
      {"\x1bOH", ext(0x47)},
      {"\x1b[1~", ext(0x47)},
      {"\x1b[4~", ext(0x4F)},
      {"\x1b[5~", ext(0x49)},
      {"\x1b[6~", ext(0x51)},
      {"\x1b[2~", ext(0x52)},
      {"\x1b[3~", ext(0x53)},
      {"\x1bOP", ext(0x3B)},
      {"\x1bOS", ext(0x3E)},
      {"\x1b[11~", ext(0x3B)},
      {"\x1b[15~", ext(0x3F)},
      {"\x1b[17~", ext(0x40)},
      {"\x1b[21~", ext(0x44)},
      {"\x1b[[A", ext(0x3B)},
      {"\x1b[[E", ext(0x3F)},
      {"\x1b[Z", ext(0x0F)},
      // Modifiers do not change the key.
      {"\x1b[1;5A", ext(0x48)},
      {"\x1b[3;2~", ext(0x53)},
      // The backspace key, RETURN, Ctrl-C and plain keys.
      {"\x7f", {8}},
      {"\r", {13}},
      {"\x03", {3}},
      {"a9", {'a', '9'}},
      {"\xc4", {0xC4}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(decode(c.typed), c.keys) << "typed: " << c.typed + 1;
}

TEST(Keyboard, LoneEscapeIsToldByTheTimeout) {
  EXPECT_EQ(decode("\x1b|"), (std::vector<uint8_t>{27}));
  EXPECT_EQ(decode("\x1b|[A"), (std::vector<uint8_t>{27, '[', 'A'}));
  // ESC and a key typed with it: both as typed.
  EXPECT_EQ(decode("\x1bx"), (std::vector<uint8_t>{27, 'x'}));
  EXPECT_EQ(decode("\x1b\x1b[A"), (std::vector<uint8_t>{27, 0, 0x48}));
  // A sequence cut short by the timeout goes on as typed.
  EXPECT_EQ(decode("\x1b[1|"), (std::vector<uint8_t>{27, '[', '1'}));
  // A control byte breaks a sequence off.
  EXPECT_EQ(decode("\x1b[\r"), (std::vector<uint8_t>{27, '[', 13}));
}

TEST(Keyboard, SequencesOfNoPcKeyAreDropped) {
  // The last: Insert's number, but longer than any key's sequence.
  for (const char *typed : {"\x1b[99~", "\x1b[?1h", "\x1b[E", "\x1bOx", "\x1b[23~", "\x1b[~",
                            "\x1b[2;1;1;1;1;1;1;1;1~"})
    EXPECT_EQ(decode(typed), std::vector<uint8_t>{}) << typed + 1;
  EXPECT_EQ(decode("\x1b[99~7"), (std::vector<uint8_t>{'7'}));
  EXPECT_EQ(decode("\x1b[1234567890123456~5"), (std::vector<uint8_t>{'5'}));
}

} // namespace

TEST(Keyboard, EscapeWaitIsASecondUnlessEscdelaySetsIt) {
  const struct {
    const char *escdelay;
    int ms;
  } cases[] = {
      {nullptr, 1000},          {"", 1000},           {"50", 50},   {"0", 0},
      {"2500", 2500},           {"50ms", 1000},       {"-5", 1000}, {" 50", 1000},
      {"999999999", 999999999}, {"1000000000", 1000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.escdelay != nullptr ? c.escdelay : "(unset)");
    EXPECT_EQ(escape_wait_ms(c.escdelay), c.ms);
  }
}
