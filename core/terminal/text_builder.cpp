#include "core/terminal/text_builder.h"

namespace {

// Digits of value, least significant first; returns how many.
unsigned reversed_digits(uint32_t value, char *digits) {
  unsigned count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return count;
}

} // namespace

text_builder::text_builder(char *buffer, unsigned size) : text(buffer), capacity(size), length(0) {
  text[0] = 0;
}

void text_builder::put_char(char c) {
  const unsigned at = length;
  if (at + 1 >= capacity)
    return;
  text[at] = c;
  text[at + 1] = 0;
  length = at + 1;
}

void text_builder::put_text(const char *s) {
  while (*s)
    put_char(*s++);
}

void text_builder::put_repeated(char c, unsigned count) {
  while (count-- > 0)
    put_char(c);
}

void text_builder::put_signed(int32_t value) {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    put_char('-');
    magnitude = 0u - magnitude;
  }
  put_unsigned_right(magnitude, 0);
}

void text_builder::put_unsigned_right(uint32_t value, unsigned width) {
  char digits[10];
  unsigned count = reversed_digits(value, digits);
  if (count < width)
    put_repeated(' ', width - count);
  while (count > 0)
    put_char(digits[--count]);
}
