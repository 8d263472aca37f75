// Waiting for a state that another process brings about: polled under one
// generous deadline, so that a busy machine makes a test slower, never red.
#pragma once

#include <string>

namespace waiting {

// How long a test waits for a state before it gives up: far above what a
// run takes here, also with every core busy and the sanitizer build.
constexpr int deadline_seconds = 60;

double now_seconds(); // on the monotonic clock

// A few milliseconds of nothing between two looks at the state.
void pause_between_looks();

// Asks `reached` until it says yes or `seconds` have passed; its last
// answer.
template <typename F> bool until(F reached, double seconds = deadline_seconds) {
  const double deadline = now_seconds() + seconds;
  for (;;) {
    if (reached())
      return true;
    if (now_seconds() > deadline)
      return false;
    pause_between_looks();
  }
}

// The bytes as a C string's escapes (\x1b, \r, \n, \\), for a failure
// message that shows what was awaited beside what was seen.
std::string printable(const std::string &bytes);

// At most the last `count` bytes of `bytes`, printable, "..." before them
// when some were left out.
std::string printable_tail(const std::string &bytes, size_t count = 2000);

} // namespace waiting
