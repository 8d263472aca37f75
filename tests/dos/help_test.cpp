// What each command tail asks ZANTYPE.COM for, and the help's text.
#include "platform/dos/help.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tail as DOS stores it: length, text, CR.
tail_request asks(const std::string &text) {
  uint8_t tail[128] = {};
  tail[0] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    tail[1 + i] = static_cast<uint8_t>(text[i]);
  tail[1 + text.size()] = '\r';
  return read_command_tail(tail);
}

TEST(CommandTail, BlanksStartTheEditorSlashQuestionMarkTheHelpAllElseIsWrong) {
  for (const char *none : {"", " ", "\t", "   \t "})
    EXPECT_EQ(asks(none), tail_request::editor) << "'" << none << "'";
  for (const char *help : {" /?", "/?", "\t/? ", "   /?\t ", " /h", " /H", "/h\t", " /HELP",
                           " /help", " /Help ", "\t/hElP"})
    EXPECT_EQ(asks(help), tail_request::help) << "'" << help << "'";
  // A character one bit away from a letter of "help" asks for nothing: "("
  // and "\b" are "h" and "H" without bit 6.
  for (const char *wrong :
       {" /",  " ?",   " -?",  " /??",   " /? x",   " x /?",   " //?",  " / ?", " x",
        " -h", " \\h", " /he", " /hel",  " /HELPS", " /helpx", " /h x", " /H?", " /hilfe",
        " /(", " /\b", " h",   " /he1p", " /HELP/", " /h/",    " help", " /?h"})
    EXPECT_EQ(asks(wrong), tail_request::wrong) << "'" << wrong << "'";
}

// A length byte beyond the 126 characters the prefix holds reads no further.
TEST(CommandTail, LengthBeyondThePrefixIsCut) {
  uint8_t tail[128];
  for (uint8_t &b : tail)
    b = ' ';
  tail[0] = 0xFF;
  tail[125] = '/';
  tail[126] = '?';
  tail[127] = 'x'; // past the 126 characters
  EXPECT_EQ(read_command_tail(tail), tail_request::help);
}

TEST(HelpText, SevenBitLinesThatFitTheScreen) {
  const std::string text = help_text;
  size_t line_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    ASSERT_LT(c, 0x80) << "at " << i;
    if (c == '\n') {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(text[i - 1], '\r') << "at " << i;
      EXPECT_LE(i - 1 - line_start, 79u) << text.substr(line_start, i - line_start);
      line_start = i + 1;
    }
  }
  EXPECT_EQ(line_start, text.size()) << "the last line ends with CR LF";
  EXPECT_NE(text.find("RETURN"), std::string::npos);
  // The syntax line first (a wrong tail shows it alone), the version, and
  // every exit status.
  EXPECT_EQ(text.rfind("Aufruf: ZANTYPE [/?]\r\n", 0), 0u);
  EXPECT_NE(text.find(std::string("ZANTYPE ") + ZANTYPE_VERSION + " "), std::string::npos);
  for (const char *status : {" 0 ", " 1 ", " 2 ", " 3 ", "255 "})
    EXPECT_NE(text.find(status), std::string::npos) << status;
}

} // namespace
