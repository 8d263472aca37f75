/*
 * Supplies the clock and the short sleep behind the polling loop, and turns raw bytes into
 * readable text for failure messages.
 */
#include "waiting.h"

#include <stdio.h>
#include <time.h>

namespace waiting {

double now_seconds() {
  struct timespec t;
  // Setting the system time does not move this clock, so a deadline neither jumps nor stalls.
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void pause_between_looks() {
  const struct timespec pause = {0, 2 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

std::string printable(const std::string &bytes) {
  std::string out;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\\')
      out += "\\\\";
    else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else
      out += static_cast<char>(c);
  }
  return out;
}

std::string printable_tail(const std::string &bytes, size_t count) {
  if (bytes.size() <= count)
    return printable(bytes);
  // The cut counts raw bytes, so the escaped text can be longer than count.
  return "..." + printable(bytes.substr(bytes.size() - count));
}

} // namespace waiting
