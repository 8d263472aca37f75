#include <gtest/gtest.h>

#include "core/editor/screen_texts.h"
#include "core/terminal/screen.h"
#include "core/terminal/text_builder.h"
#include "platform/sim/sim_machine.h"

namespace {

std::string csi(const std::string &params) { return "\x1b[" + params; }

class ScreenOutput : public ::testing::Test {
protected:
  void SetUp() override { sim::reset(); }
  const std::string &out() { return sim::current().console; }
};

// Numbers past 32 bits in decimal, right-aligned like the 32-bit ones,
// taking the room they need; every step of the division stays in 32 bits.
TEST(TextBuilder, WideNumbersInDecimal) {
  const struct {
    uint16_t high;
    uint32_t low;
    unsigned width;
    const char *text;
  } cases[] = {
      {0, 0, 5, "    0"},
      {0, 4294967295u, 5, "4294967295"},
      {1, 0, 5, "4294967296"},
      {1, 9, 12, "  4294967305"},
      {2, 1410065408u, 0, "10000000000"},
      {3, 4294967292u, 5, "17179869180"},
      {3, 4294967295u, 5, "17179869183"},
      {0xFFFF, 4294967295u, 16, " 281474976710655"},
  };
  for (const auto &c : cases) {
    char buffer[20];
    text_builder text(buffer, sizeof buffer);
    text.put_wide_unsigned_right(c.high, c.low, c.width);
    EXPECT_STREQ(buffer, c.text);
  }
  // A 32-bit number is the same either way.
  char narrow[12], wide[12];
  text_builder a(narrow, sizeof narrow), b(wide, sizeof wide);
  a.put_unsigned_right(123456789, 11);
  b.put_wide_unsigned_right(0, 123456789, 11);
  EXPECT_STREQ(narrow, "  123456789");
  EXPECT_STREQ(wide, narrow);
}

// Hexadecimal digits: as many as asked, leading zeros kept, higher digits
// dropped; and a byte with its "0x".
TEST(TextBuilder, HexDigits) {
  const struct {
    uint32_t value;
    unsigned digits;
    const char *text;
  } cases[] = {
      {0x1BE, 3, "1BE"},
      {0x0A, 2, "0A"},
      {0x55AA, 4, "55AA"},
      {0x12345, 3, "345"},
      {0xFFFFFFFFu, 8, "FFFFFFFF"},
      {7, 0, ""},
  };
  for (const auto &c : cases) {
    char buffer[12];
    text_builder text(buffer, sizeof buffer);
    text.put_hex(c.value, c.digits);
    EXPECT_STREQ(buffer, c.text);
  }
  char byte[8];
  text_builder text(byte, sizeof byte);
  text.put_hex_byte(0xF);
  EXPECT_STREQ(byte, "0x0F");
}

TEST_F(ScreenOutput, AttributeSequences) {
  // Bits 1, 2, 4 and 8 add ;1, ;4, ;5 and ;7 in that order, so 0x0C gives ";5;7m". Higher bits of
  // the low byte matter only when those four are clear: 0x40 gives the reset, while 0x1C acts like
  // 0x0C.
  struct {
    uint16_t flags;
    std::string expected;
  } cases[] = {
      {0x00, ""},
      {0x100, ""}, // only the low 8 bits count
      {0x01, csi(";1m")},
      {0x03, csi(";1;4m")},
      {0x09, csi(";1;7m")},
      {0x0C, csi(";5;7m")},
      {0x0F, csi(";1;4;5;7m")},
      {0x80, csi("0m")},
      {0x40, csi("0m")},
      {0x1C, csi(";5;7m")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "flags " << c.flags);
    sim::reset();
    set_attributes(c.flags);
    EXPECT_EQ(out(), c.expected) << "flags " << c.flags;
  }
}

// Each text goes out as it is written in the sources, with the count of
// its columns returned.
TEST_F(ScreenOutput, PutTextPositionsSetsAndResetsAttributes) {
  EXPECT_EQ(put_text(0, 0, title_text, 1), 26);
  EXPECT_EQ(out(), csi("1;1f") + csi(";1m") + "Aendern des Partition-Typs" + csi("0m"));

  sim::reset();
  EXPECT_EQ(put_text(23, 0, other_number, 12), 30);
  EXPECT_EQ(out(), csi("24;1f") + csi(";5;7m") + "Andere Partition-Nr. angeben !" + csi("0m"));

  sim::reset();
  EXPECT_EQ(put_text(2, 18, "    1        A", 0), 14);
  EXPECT_EQ(out(), csi("3;19f") + "    1        A" + csi("0m"));

  sim::reset();
  EXPECT_EQ(put_text(5, 10, "", 0), 0);
  EXPECT_EQ(out(), csi("6;11f") + csi("0m"));
}

// The row is overwritten with blanks, with no erase or attribute sequence.
TEST_F(ScreenOutput, ClearLineIsPositionAnd80Blanks) {
  clear_line(23);
  EXPECT_EQ(out(), csi("24;1f") + std::string(80, ' '));
}

TEST_F(ScreenOutput, EveryCharacterIsReducedToSevenBits) {
  put_text(1, 78, "\xff\xc4\x8d", 0);
  // Bit 7 is dropped: 0xC4 becomes 0x44, "D". That letter has its own literal, since "\x7fD" would
  // be read as one hex escape.
  EXPECT_EQ(out(), csi("2;79f") +
                       "\x7f"
                       "D\x0d" +
                       csi("0m"));
  EXPECT_FALSE(sim::current().wrote_0xff);
}

// write_text is the text alone, without a position or attributes.
TEST_F(ScreenOutput, WriteTextIsTheCharactersAlone) {
  EXPECT_EQ(write_text("\b \b"), 3);
  EXPECT_EQ(write_text(device_error_texts[general_failure]), 18);
  EXPECT_EQ(out(), "\b \bAllgemeiner Fehler");
}

TEST_F(ScreenOutput, EraseAndCursorSequences) {
  emit_control("2J");
  goto_rc(9, 62);
  EXPECT_EQ(out(), csi("2J") + csi("10;63f"));
}

} // namespace
