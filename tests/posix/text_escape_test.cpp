#include "platform/posix/text_escape.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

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
  };
  for (const escape_case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(printed(put_plain_path, c.path), c.plain);
    EXPECT_EQ(printed(put_json_string, c.path), c.json);
  }
}

} // namespace
