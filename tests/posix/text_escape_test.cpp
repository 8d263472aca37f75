/*
 * Runs one table of path strings through the plain-text writer and the JSON writer and compares
 * the exact bytes each one prints. Each row gives the input and both expected forms, so a
 * character that one writer escapes and the other keeps shows up side by side. Both writers print
 * to a FILE, which a helper turns into a string.
 */
#include "platform/posix/text/text_escape.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// The stream sets buffer and size for good only at fclose, so both are read after it, and the
// buffer is then ours to free. The text reaches the writer as a C string, so a case cannot hold a
// zero byte.
std::string printed(void (*put)(FILE *, const char *), const std::string &text) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buffer, &size);
  put(out, text.c_str());
  fclose(out);
  std::string s(buffer, size);
  free(buffer);
  return s;
}

struct escape_case {
  const char *what;
  std::string path;
  std::string plain;
  std::string json;
};

TEST(TextEscape, PathsInPlainTextAndJson) {
  const escape_case cases[] = {
      {"plain ASCII", "build/demo/hd0.img", "build/demo/hd0.img", "\"build/demo/hd0.img\""},
      // Nothing at all would read as a missing word.
      {"empty", "", "''", "\"\""},
      {"blank, quote, backslash", "a b\"c\\d", "a b\"c\\\\d", "\"a b\\\"c\\\\d\""},
      {"escape sequence", "\x1b[2J", "\\x1b[2J", "\"\\u001b[2J\""},
      {"short escapes", "\n\t\r\b\f", "\\x0a\\x09\\x0d\\x08\\x0c", "\"\\n\\t\\r\\b\\f\""},
      {"DEL", "\x7f", "\\x7f", "\"\\u007f\""},
      {"two-byte UTF-8", "\xc3\xa4", "\xc3\xa4", "\"\xc3\xa4\""},
      {"four-byte UTF-8", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"C1 control in UTF-8", "\xc2\x9b", "\\xc2\\x9b", "\"\\u009b\""},
      {"lone high byte", "a\xff", "a\\xff", "\"a\\u00ff\""},
      {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\"\\u00c0\\u00af\""},
      {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\"\\u00ed\\u00a0\\u0080\""},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80",
       "\"\\u00f4\\u0090\\u0080\\u0080\""},
      {"sequence cut short at the end", "\xe2\x82", "\\xe2\\x82", "\"\\u00e2\\u0082\""},
      {"sequence cut short by ASCII", "\xe2\x82z", "\\xe2\\x82z", "\"\\u00e2\\u0082z\""},
      // Characters that show nothing or turn the text around: "a.img" with
      // U+202E before "gmi" would read as another name.
      {"right-to-left override", "x\xe2\x80\xaegmi.a", "x\\xe2\\x80\\xaegmi.a",
       "\"x\\u202egmi.a\""},
      {"first strong isolate", "\xe2\x81\xa8", "\\xe2\\x81\\xa8", "\"\\u2068\""},
      {"zero-width space",
       "a\xe2\x80\x8b"
       "b",
       "a\\xe2\\x80\\x8b"
       "b",
       "\"a\\u200b"
       "b\""},
      {"soft hyphen", "\xc2\xad", "\\xc2\\xad", "\"\\u00ad\""},
      {"byte order mark", "\xef\xbb\xbf", "\\xef\\xbb\\xbf", "\"\\ufeff\""},
      {"line separator", "\xe2\x80\xa8", "\\xe2\\x80\\xa8", "\"\\u2028\""},
      {"tag beyond U+FFFF", "\xf3\xa0\x80\x81", "\\xf3\\xa0\\x80\\x81", "\"\\udb40\\udc01\""},
      {"visible neighbours stay", "\xe2\x80\x90\xe2\x80\xaf", "\xe2\x80\x90\xe2\x80\xaf",
       "\"\xe2\x80\x90\xe2\x80\xaf\""},
  };
  for (const escape_case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printed(put_plain_path, c.path), c.plain);
    EXPECT_EQ(printed(put_json_string, c.path), c.json);
  }
}

} // namespace
