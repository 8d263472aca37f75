// One line of output put together in a buffer from words, numbers and
// padding, then written with one fwrite: the listing's rows without the
// formatting machinery of printf, which costs a short-lived program more
// than everything else it does.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string.h>

class text_line {
public:
  text_line &put(const char *s) {
    size_t n = strlen(s);
    if (n > static_cast<size_t>(capacity - length_))
      n = static_cast<size_t>(capacity - length_);
    memcpy(text_ + length_, s, n);
    length_ += static_cast<int>(n);
    return *this;
  }
  text_line &put(char c) {
    if (length_ < capacity)
      text_[length_++] = c;
    return *this;
  }
  // s, then blanks up to `width` characters.
  text_line &left(const char *s, int width) {
    const int end = length_ + width;
    put(s);
    while (length_ < end && length_ < capacity)
      put(' ');
    return *this;
  }
  // The decimal digits of v, after blanks up to `width` characters.
  text_line &decimal(uint64_t v, int width = 0) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i)
      put(' ');
    while (n > 0)
      put(digits[--n]);
    return *this;
  }
  // "0x" and the byte as two upper-case hexadecimal digits.
  text_line &hex_byte(uint8_t v) {
    const char *const digits = "0123456789ABCDEF";
    return put('0').put('x').put(digits[v >> 4]).put(digits[v & 15]);
  }
  const char *text() {
    text_[length_] = '\0';
    return text_;
  }
  // Writes the line and starts an empty one.
  void write(FILE *out) {
    fwrite(text_, 1, static_cast<size_t>(length_), out);
    length_ = 0;
  }

private:
  static constexpr int capacity = 255;
  char text_[capacity + 1];
  int length_ = 0;
};
