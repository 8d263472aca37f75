#include "platform/posix/text_escape.h"

#include <stdint.h>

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

} // namespace

void put_plain_path(FILE *out, const char *path) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(path);
  while (*s != 0) {
    uint32_t code;
    const int length = *s >= 0x80 ? utf8_sequence(s, &code) : 0;
    if (length > 0 && code >= 0xA0) {
      fwrite(s, 1, static_cast<size_t>(length), out);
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

void put_json_string(FILE *out, const char *text) {
  const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
  fputc('"', out);
  while (*s != 0) {
    uint32_t code;
    const int length = *s >= 0x80 ? utf8_sequence(s, &code) : 0;
    if (length > 0) {
      // The C1 control characters are escaped as the C0 ones are.
      if (code < 0xA0)
        fprintf(out, "\\u%04x", static_cast<unsigned>(code));
      else
        fwrite(s, 1, static_cast<size_t>(length), out);
      s += length;
      continue;
    }
    switch (*s) {
    case '"':
      fputs("\\\"", out);
      break;
    case '\\':
      fputs("\\\\", out);
      break;
    case '\b':
      fputs("\\b", out);
      break;
    case '\f':
      fputs("\\f", out);
      break;
    case '\n':
      fputs("\\n", out);
      break;
    case '\r':
      fputs("\\r", out);
      break;
    case '\t':
      fputs("\\t", out);
      break;
    default:
      if (*s >= 0x20 && *s < 0x7F)
        fputc(*s, out);
      else
        fprintf(out, "\\u%04x", *s);
    }
    ++s;
  }
  fputc('"', out);
}
