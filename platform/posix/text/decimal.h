// A number past 32 bits in decimal, for the hosted program's texts: the
// core's text builder takes 32 bits (and 48 in two parts) only.
#pragma once

#include <stdint.h>

// The digits of `value`, most significant first, into `digits` (room for
// 20, no terminating zero); returns how many.
inline int decimal_digits(uint64_t value, char *digits) {
  char reversed[20];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; ++i)
    digits[i] = reversed[n - 1 - i];
  return n;
}
