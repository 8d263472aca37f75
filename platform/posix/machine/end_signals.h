// The signals that end the program: the terminal is restored on each of
// them, and a sector write holds them back until it is done.
#pragma once

#include <signal.h>

// Every signal whose default action ends the program and that can be
// caught, but for the real-time ones: the terminal's and the job's signals,
// the user and timer signals, the resource limits and the faults. SIGPIPE
// is not among them: it is ignored, and a closed pipe is a failed write.
extern const int end_signals[];
extern const int end_signal_count;

// Calls each(sig) for every signal that ends the program, the real-time
// signals included.
template <typename F> void for_each_end_signal(F each) {
  for (int i = 0; i < end_signal_count; ++i)
    each(end_signals[i]);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
    each(sig);
}

sigset_t end_signal_set();

// Holds back the signals that end the program from hold_end_signals() to
// release_end_signals(), so that a sector write and its fsync finish first;
// one that came meanwhile takes effect at the release. A second hold while
// held, or a release while not, does nothing.
void hold_end_signals();
void release_end_signals();

// Called at a release when an ending signal came during the hold, before it
// takes effect (where no handler catches it, its default action ends the
// program at once).
void flush_before_held_end(void (*flush)());
