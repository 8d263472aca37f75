// What the kernel shows of a running process (its entry under /proc):
// enough to wait for the moment the program has done all it does until
// something new comes, rather than for a time that is long enough.
#pragma once

#include "waiting.h"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>

namespace e2e {

struct process_view {
  char state = '?';                // R, S, T, Z, ...; '?': no such process
  long call = -2;                  // the system call it sleeps in; -1: none (running)
  unsigned long arguments[6] = {}; // that call's
  unsigned long long pending = 0;  // signals sent and not yet taken, its own and its group's
  long long bytes_read = -1;       // by every read call so far
  long write_calls = -1;           // so far
  pid_t tracer = 0;                // the process that traces it (strace); 0: none
  std::string text() const;        // for a failure message
};

process_view view_of(pid_t process);

// The program waits for a key: asleep in its poll of standard input and
// of the screen's events without a time limit, no signal on its way.
bool waits_for_a_key(const process_view &v);
// The same poll with a time limit: it waits for the rest of a key
// sequence.
bool waits_for_more_of_a_sequence(const process_view &v);
// A poll of standard output alone: it waits until the reader takes more.
bool waits_for_room_to_write(const process_view &v);
// Stopped by a signal.
inline bool is_stopped(const process_view &v) { return v.state == 'T'; }
// Stopped by its tracer in system call `call` (on its way in or out).
inline bool is_held_in(const process_view &v, long call) {
  return v.state == 't' && v.call == call;
}

// Whether the process comes to a state that `reached` tells, within the
// deadline; otherwise what it was in last, beside `awaited`.
template <typename F>
::testing::AssertionResult comes_to(pid_t process, F reached, const std::string &awaited,
                                    double seconds = waiting::deadline_seconds) {
  process_view last;
  if (waiting::until(
          [&] {
            last = view_of(process);
            return reached(last);
          },
          seconds))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "awaited: " << awaited << "\nlast seen: " << last.text();
}

// Ends the tracer of a program that a fault holds (held_after in
// program_run.h) and waits until it has let the program go.
::testing::AssertionResult let_go(pid_t program);

} // namespace e2e
