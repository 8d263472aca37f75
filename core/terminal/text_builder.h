// Text composed into a fixed buffer, with the editor's own decimal numbers.
// Nothing is ever written past the buffer: what does not fit is dropped.
#pragma once

#include <stdint.h>

struct text_builder {
  char *text;        // the buffer; always holds a terminating zero
  unsigned capacity; // size of the buffer, the terminating zero included
  unsigned length;   // characters written so far

  text_builder(char *buffer, unsigned size);
  void put_char(char c);
  void put_text(const char *s);
  void put_repeated(char c, unsigned count);
  // Plain decimal, a minus sign for negative values, no leading zeros.
  void put_signed(int32_t value);
  // Decimal, right-aligned: padded with blanks on the left to `width`; a
  // longer number takes the room it needs.
  void put_unsigned_right(uint32_t value, unsigned width);
  // The same for high * 2^32 + low, a number past 32 bits. (A caller whose
  // high part is 0 calls put_unsigned_right: where that is known when the
  // program is compiled, this one is left out.)
  void put_wide_unsigned_right(uint16_t high, uint32_t low, unsigned width);
  // The lowest `digits` (at most 8) hexadecimal digits of value, upper
  // case, leading zeros kept: put_hex(0x1BE, 3) is "1BE", put_hex(0x55, 2)
  // "55".
  void put_hex(uint32_t value, unsigned digits);
  // "0x" and the byte as two upper-case hexadecimal digits.
  void put_hex_byte(uint8_t value);
};

// Length of a zero-terminated text; also where the compiler lays out texts.
constexpr unsigned text_length(const char *s) {
  unsigned n = 0;
  while (s[n] != 0)
    ++n;
  return n;
}
