// Two byte strings compared, with where they part shown rather than the two
// long strings.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

inline ::testing::AssertionResult same_bytes(const std::string &what, const std::string &got,
                                             const std::string &want) {
  if (got == want)
    return ::testing::AssertionSuccess();
  size_t at = 0;
  // When one string is the beginning of the other, this stops at the shorter length, and that is
  // the position reported.
  while (at < got.size() && at < want.size() && got[at] == want[at])
    ++at;
  // The window starts up to 20 bytes before the difference and spans at most 60: a difference at
  // 100 shows bytes 80 to 139.
  const size_t from = at > 20 ? at - 20 : 0;
  auto show = [from](const std::string &s) {
    std::ostringstream o;
    for (size_t i = from; i < s.size() && i < from + 60; ++i) {
      // Without the unsigned step a byte such as 0x9B could print as a negative int, ffffff9b.
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x20 && c < 0x7F)
        o << c;
      else
        o << "\\x" << std::hex << int(c) << std::dec;
    }
    return o.str();
  };
  return ::testing::AssertionFailure()
         << what << " part at byte " << at << " (" << got.size() << " bytes, expected "
         << want.size() << "), from byte " << from << ":\n  got:      " << show(got)
         << "\n  expected: " << show(want);
}
