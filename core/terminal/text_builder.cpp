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

// The most digits of high * 2^32 + low: 2^48 - 1 has 15.
constexpr unsigned max_wide_digits = 15;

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

void text_builder::put_wide_unsigned_right(uint16_t high, uint32_t low, unsigned width) {
  // While the number is wider than 32 bits it is divided by 10 in 16-bit
  // pieces from the top, each remainder going on into the next piece: every
  // step fits 32 bits.
  char digits[max_wide_digits];
  unsigned count = 0;
  for (uint32_t top = high; top != 0;) {
    const uint32_t middle = (top % 10) << 16 | low >> 16;
    const uint32_t bottom = (middle % 10) << 16 | (low & 0xFFFF);
    top /= 10;
    low = (middle / 10) << 16 | bottom / 10;
    digits[count++] = static_cast<char>('0' + bottom % 10);
  }
  count += reversed_digits(low, digits + count);
  if (count < width)
    put_repeated(' ', width - count);
  while (count > 0)
    put_char(digits[--count]);
}

void text_builder::put_hex(uint32_t value, unsigned digits) {
  const char *const hex_digits = "0123456789ABCDEF";
  while (digits-- > 0)
    put_char(hex_digits[value >> 4 * digits & 15]);
}

void text_builder::put_hex_byte(uint8_t value) {
  put_text("0x");
  put_hex(value, 2);
}
