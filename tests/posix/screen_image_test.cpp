// The screen the hosted console keeps from the editor's bytes: drawn again,
// it shows what the bytes drew, and it follows the terminal where the echo
// of keys and long answers take the cursor.
#include "platform/posix/terminal/screen_image.h"

#include "expected_screen.h"
#include "screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

screen_image image_of(const std::string &bytes) {
  screen_image image;
  for (const char c : bytes)
    image.feed(static_cast<uint8_t>(c));
  return image;
}

std::string repaint_of(const screen_image &image) {
  std::vector<uint8_t> out(screen_image::repaint_capacity);
  const int length = image.repaint(out.data());
  return std::string(out.begin(), out.begin() + length);
}

// Every cell of the 80x24 screen and the cursor the same on both.
::testing::AssertionResult same_screen(const test::screen_model &want,
                                       const test::screen_model &got) {
  for (int r = 0; r < screen_image::rows; ++r) {
    if (want.row(r).substr(0, 80) != got.row(r).substr(0, 80))
      return ::testing::AssertionFailure()
             << "row " << r << ": \"" << got.row(r) << "\" instead of \"" << want.row(r) << "\"";
    for (int c = 0; c < screen_image::columns; ++c) {
      if (want.attributes(r, c) != got.attributes(r, c))
        return ::testing::AssertionFailure()
               << "attributes at " << r << "," << c << ": " << got.attributes(r, c)
               << " instead of " << want.attributes(r, c);
    }
  }
  if (want.cursor_row() != got.cursor_row() || want.cursor_column() != got.cursor_column())
    return ::testing::AssertionFailure()
           << "cursor at " << got.cursor_row() << "," << got.cursor_column() << " instead of "
           << want.cursor_row() << "," << want.cursor_column();
  return ::testing::AssertionSuccess();
}

std::string demo_listing_screen() {
  expected::screen s;
  const auto parts = expected::partitions({images::demo_first_disk(), images::demo_second_disk()});
  const int count = static_cast<int>(parts.size());
  s.start_up();
  s.header(count);
  s.listing(parts, 'D');
  s.selection_prompt(count);
  return s.bytes();
}

TEST(ScreenImage, RepaintShowsWhatTheBytesDrew) {
  const int demo_count = 20;
  std::string error_screen, answered, every_attribute;
  {
    expected::screen s;
    s.start_up();
    s.device_error("Lesefehler", 30, 11, 4, 2);
    error_screen = s.bytes();
  }
  {
    expected::screen s;
    s.raw(demo_listing_screen());
    s.raw("12\b \b");
    s.return_answer();
    s.new_type_prompt(demo_count, true);
    s.message("Partition ist nicht aenderbar");
    s.goto_rc(21, 72);
    answered = s.bytes();
  }
  {
    // A different selection in every cell, the longest among them, and
    // blink and reverse still in force at the end.
    expected::screen s;
    s.control("2J");
    const char *selections[] = {"0m", ";1m", ";4m", ";5m", ";7m", ";1;4;5;7m", ";5;7m", ";1;7m"};
    for (int r = 0; r < 24; ++r) {
      s.goto_rc(r, 0);
      for (int c = 0; c < 80; ++c) {
        s.control(selections[(r + c) % 8]);
        s.raw(std::string(1, static_cast<char>('!' + (r * 80 + c) % 90)));
      }
    }
    s.control(";5;7m");
    s.goto_rc(9, 63);
    every_attribute = s.bytes();
  }
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"the demo listing at the selection prompt", demo_listing_screen()},
      {"an answer erased, the next prompt and a message", answered},
      {"the reason of a failed start", error_screen},
      {"every cell in other attributes", every_attribute},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    test::screen_model shown, repainted;
    shown.feed(c.bytes);
    // Drawn again on a terminal that shows something else meanwhile.
    repainted.feed("\x1b[;1mshell output\x1b[2;1fmore of it");
    repainted.feed(repaint_of(image_of(c.bytes)));
    EXPECT_TRUE(same_screen(shown, repainted));
    // The attributes in force and the cursor as they were: the next byte
    // lands in the same place in the same attributes.
    shown.feed("X");
    repainted.feed("X");
    EXPECT_TRUE(same_screen(shown, repainted));
  }
}

TEST(ScreenImage, FollowsTheTerminalWhereEchoTakesTheCursor) {
  // An echoed ESC runs into the cursor position that follows it, which
  // the terminal takes whole; an echoed zero byte shows nothing.
  {
    const screen_image image = image_of("\x1b[5;10f\x1b\x1b[24;1fx\x1b[6;10f\0y"s);
    EXPECT_EQ(image.character(4, 9), ' ');
    EXPECT_EQ(image.character(23, 0), 'x');
    EXPECT_EQ(image.character(5, 9), 'y');
  }
  // An answer running past column 79 wraps, and on row 23 the screen
  // scrolls.
  {
    const screen_image image = image_of("\x1b[1;1fT\x1b[2;1fU\x1b[24;75f0123456789");
    EXPECT_EQ(image.character(0, 0), 'U');
    EXPECT_EQ(image.character(22, 74), '0');
    EXPECT_EQ(image.character(22, 79), '5');
    EXPECT_EQ(image.character(23, 0), '6');
    EXPECT_EQ(image.cursor_row(), 23);
    EXPECT_EQ(image.cursor_column(), 4);
  }
  // An echoed Ctrl-J is a new line: the terminal driver sends CR LF for it.
  {
    const screen_image image = image_of("\x1b[10;64f\nz");
    EXPECT_EQ(image.character(10, 0), 'z');
  }
  // A taller and wider terminal neither wraps at 80 nor scrolls at row 23.
  {
    screen_image image;
    image.set_terminal_size(30, 100);
    for (const char c : std::string("\x1b[24;75f0123456789"))
      image.feed(static_cast<uint8_t>(c));
    EXPECT_EQ(image.character(23, 79), '5');
    EXPECT_EQ(image.character(22, 79), ' ');
    EXPECT_EQ(image.cursor_column(), 84);
  }
  // Backspace from beyond the last column goes back to the one before it.
  {
    const screen_image image = image_of("\x1b[1;80fZ\bY");
    EXPECT_EQ(image.character(0, 78), 'Y');
    EXPECT_EQ(image.character(0, 79), 'Z');
  }
}

} // namespace
