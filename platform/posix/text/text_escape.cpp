#include "platform/posix/text/text_escape.h"

#include <stdint.h>
#include <string.h>

namespace {

// The length of the valid UTF-8 sequence of two to four bytes at s, and its
// character in *code; 0 when s starts none (overlong forms, surrogates and
// characters beyond U+10FFFF are not valid).
int utf8_sequence(const unsigned char *s, uint32_t *code) {
  int length;
  uint32_t c;
  uint32_t least;
  if (s[0] >= 0xC2 && s[0] <= 0xDF) {
    length = 2;
    c = s[0] & 0x1F;
    least = 0x80;
  } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
    length = 3;
    c = s[0] & 0x0F;
    least = 0x800;
  } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
    length = 4;
    c = s[0] & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    // A zero byte ends the text and is no continuation byte either.
    if ((s[i] & 0xC0) != 0x80)
      return 0;
    c = c << 6 | (s[i] & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  *code = c;
  return length;
}

// Characters that show nothing or reorder what follows them, so that a path
// holding them could read on a terminal as another name: the default
// ignorable ones (soft hyphen, zero-width and joiner characters, variation
// selectors, tags, ...), the bidirectional controls and the line and
// paragraph separators.
bool is_invisible(uint32_t c) {
  struct range {
    uint32_t first, last;
  };
  static const range ranges[] = {
      {0x00AD, 0x00AD},   {0x034F, 0x034F}, {0x061C, 0x061C},   {0x115F, 0x1160},
      {0x17B4, 0x17B5},   {0x180B, 0x180F}, {0x200B, 0x200F},   {0x2028, 0x202E},
      {0x2060, 0x206F},   {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
      {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
      {0xE0000, 0xE0FFF},
  };
  for (const range &r : ranges)
    if (c >= r.first && c <= r.last)
      return true;
  return false;
}

} // namespace

void put_plain_path(FILE *out, const char *path) {
  // An empty path would read as a word left out.
  if (*path == 0) {
    fputs("''", out);
    return;
  }
  const unsigned char *s = reinterpret_cast<const unsigned char *>(path);
  while (*s != 0) {
    uint32_t code;
    const int length = *s >= 0x80 ? utf8_sequence(s, &code) : 0;
    if (length > 0 && code >= 0xA0) {
      // An invisible character is shown as its bytes.
      for (int i = 0; i < length; ++i) {
        if (is_invisible(code))
          fprintf(out, "\\x%02x", s[i]);
        else
          fputc(s[i], out);
      }
      s += length;
      continue;
    }
    if (*s == '\\')
      fputs("\\\\", out);
    else if (*s >= 0x20 && *s < 0x7F)
      fputc(*s, out);
    else
      fprintf(out, "\\x%02x", *s);
    ++s;
  }
}

const char *shown_path(const char *path) {
  // Every byte of a path takes at most four characters (\xNN).
  static char shown[4][4 * 4096 + 1];
  static int next = 0;
  char *text = shown[next];
  next = (next + 1) % 4;
  text[0] = 0;
  FILE *out = fmemopen(text, sizeof shown[0], "w");
  if (out == nullptr)
    return "(a file name)";
  // A longer path is cut off at the end of the text.
  setvbuf(out, nullptr, _IONBF, 0);
  put_plain_path(out, path);
  fclose(out);
  text[sizeof shown[0] - 1] = 0;
  return text;
}

void text_sink::put(const char *s, size_t n) {
  length_ += n;
  if (file_ != nullptr) {
    fwrite(s, 1, n, file_);
    return;
  }
  const size_t kept = length_ - n;
  for (size_t i = 0; i < n && kept + i + 1 < size_; ++i) {
    buffer_[kept + i] = s[i];
    buffer_[kept + i + 1] = '\0';
  }
}

void text_sink::put(const char *s) { put(s, strlen(s)); }

namespace {

// \uNNNN with lower-case hexadecimal digits.
void put_unicode_escape(text_sink &out, uint32_t unit) {
  const char *const digits = "0123456789abcdef";
  const char text[6] = {'\\',
                        'u',
                        digits[unit >> 12 & 15],
                        digits[unit >> 8 & 15],
                        digits[unit >> 4 & 15],
                        digits[unit & 15]};
  out.put(text, sizeof text);
}

} // namespace

void put_json_string(text_sink &out, const char *text) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  out.put('"');
  while (*s != 0) {
    uint32_t code;
    const int length = *s >= 0x80 ? utf8_sequence(s, &code) : 0;
    if (length > 0) {
      // The C1 control characters are escaped as the C0 ones are, and so
      // are the invisible ones (beyond U+FFFF as a UTF-16 surrogate pair).
      if (code < 0xA0 || (is_invisible(code) && code <= 0xFFFF)) {
        put_unicode_escape(out, code);
      } else if (is_invisible(code)) {
        put_unicode_escape(out, 0xD800 + ((code - 0x10000) >> 10));
        put_unicode_escape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
      } else {
        out.put(reinterpret_cast<const char *>(s), static_cast<size_t>(length));
      }
      s += length;
      continue;
    }
    switch (*s) {
    case '"':
      out.put("\\\"");
      break;
    case '\\':
      out.put("\\\\");
      break;
    case '\b':
      out.put("\\b");
      break;
    case '\f':
      out.put("\\f");
      break;
    case '\n':
      out.put("\\n");
      break;
    case '\r':
      out.put("\\r");
      break;
    case '\t':
      out.put("\\t");
      break;
    default:
      if (*s >= 0x20 && *s < 0x7F)
        out.put(static_cast<char>(*s));
      else
        put_unicode_escape(out, *s);
    }
    ++s;
  }
  out.put('"');
}

void put_json_string(FILE *out, const char *text) {
  text_sink sink(out);
  put_json_string(sink, text);
}
