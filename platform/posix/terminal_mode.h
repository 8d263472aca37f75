// Raw mode of a terminal on standard input, and its restoration on every
// way out of the program: normal end, end of input, and every signal that
// ends it. A stop (SIGTSTP, SIGTTIN, SIGTTOU) restores the terminal too, and
// SIGCONT in the foreground takes raw mode again and asks for the screen to
// be drawn again.
#pragma once

#include <signal.h>

// When standard input is a terminal: saves its settings and switches it to
// raw mode (no echo, no signals, no line editing, RETURN arrives as 13).
// Returns whether raw mode is on. Installs the restoring signal handlers
// and the exit handler first in either case.
bool enter_raw_mode();

// Puts the saved settings back. Safe to call more than once and from a
// signal handler.
void restore_terminal();

// Holds back the signals that end the program for as long as it lives, so
// that a sector write and its fsync finish first.
class end_signals_blocker {
public:
  end_signals_blocker();
  ~end_signals_blocker();
  end_signals_blocker(const end_signals_blocker &) = delete;
  end_signals_blocker &operator=(const end_signals_blocker &) = delete;

private:
  sigset_t previous_;
};
