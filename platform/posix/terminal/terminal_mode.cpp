#include "platform/posix/terminal/terminal_mode.h"

#include "platform/posix/machine/end_signals.h"
#include "platform/posix/terminal/screen_keeper.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct termios saved_settings;
struct termios raw_settings;
volatile sig_atomic_t raw_active = 0;
volatile sig_atomic_t raw_wanted = 0; // raw mode belongs to the program until it ends
// Writes out what the console holds, before the terminal changes hands.
void (*flush_output)() = nullptr;

void flush_console_output() {
  if (flush_output != nullptr)
    flush_output();
}

// Restores the terminal, then dies of the same signal, so that the parent
// sees why the program ended. Nothing pending is written.
void end_on_signal(int sig) {
  flush_console_output(); // what the editor has shown is no pending change
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

// A stop gives the terminal back as it was, for the shell; the shell puts
// its own settings in place, so raw mode is taken again on continuing, and
// the screen, which the shell has written over, is drawn again.
const int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Another process group has the terminal: its settings are not ours to
// touch (and trying would stop us with SIGTTOU).
bool in_background() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground > 0 && foreground != getpgrp();
}

// Whatever the settings are now: after SIGSTOP the shell has put its own in
// place while raw mode still counted as on. Returns whether the program
// has the terminal in raw mode now.
bool take_raw_mode_again() {
  if (!raw_wanted || in_background())
    return false;
  raw_active = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings) != 0)
    raw_active = 0;
  return raw_active != 0;
}

// Restores the terminal, then stops by the same signal's own action; runs
// on once continued.
void stop_on_signal(int sig) {
  const int saved_errno = errno;
  flush_console_output(); // the screen as the editor drew it, before the shell takes over
  if (raw_active && !in_background()) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    raw_active = 0;
  }
  struct sigaction stop = {}, mine;
  stop.sa_handler = SIG_DFL;
  sigaction(sig, &stop, &mine);
  sigset_t just_sig;
  sigemptyset(&just_sig);
  sigaddset(&just_sig, sig);
  sigprocmask(SIG_UNBLOCK, &just_sig, nullptr);
  raise(sig);
  sigprocmask(SIG_BLOCK, &just_sig, nullptr);
  sigaction(sig, &mine, nullptr);
  // Also when nothing stopped: an orphaned process group is not stopped.
  take_raw_mode_again();
  errno = saved_errno;
}

// Every continue, after a stop of the handler above as after SIGSTOP, which
// cannot be caught. Continued in the background, the program leaves the
// terminal alone; the continue that brings it back does this again. The
// screen is asked for also without raw mode (keys from a pipe, the screen
// on the terminal): the one who draws it looks whose the terminal is.
void continue_on_signal(int) {
  const int saved_errno = errno;
  take_raw_mode_again();
  screen_wanted_again();
  errno = saved_errno;
}

void install_stop_handlers() {
  struct sigaction action = {};
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int sig : stop_signals)
    sigaddset(&action.sa_mask, sig);
  sigaddset(&action.sa_mask, SIGCONT);
  action.sa_handler = stop_on_signal;
  for (int sig : stop_signals)
    sigaction(sig, &action, nullptr);
  action.sa_handler = continue_on_signal;
  sigaction(SIGCONT, &action, nullptr);
}

// The handlers are there to keep a terminal sane and the screen on it
// whole: with neither standard input nor output a terminal, every ending
// signal keeps its default action (one sigaction each would be most of the
// program's system calls) and stops just stop. What the console holds then
// goes out at the end of a sector write-back that held a signal back; at
// any other time there is nothing pending but what the editor is just
// composing, as a key read or a write never waits with bytes unwritten.
void install_handlers(bool on_a_terminal) {
  // A closed output pipe is a failed write (EPIPE), not the end of the
  // program.
  signal(SIGPIPE, SIG_IGN);
  atexit(restore_terminal);
  flush_before_held_end(flush_console_output);
  if (!on_a_terminal)
    return;
  struct sigaction action = {};
  action.sa_handler = end_on_signal;
  action.sa_mask = end_signal_set();
  for_each_end_signal([&](int sig) {
    // A handler that was there already belongs to a runtime loaded with
    // the program (a sanitizer's, reporting a fault): it is put back.
    struct sigaction before;
    if (sigaction(sig, &action, &before) == 0 && before.sa_handler != SIG_DFL &&
        before.sa_handler != SIG_IGN)
      sigaction(sig, &before, nullptr);
  });
  install_stop_handlers();
}

} // namespace

bool enter_raw_mode(void (*flush)()) {
  flush_output = flush;
  const bool keys_from_terminal = isatty(STDIN_FILENO);
  install_handlers(keys_from_terminal || isatty(STDOUT_FILENO));
  if (!keys_from_terminal || tcgetattr(STDIN_FILENO, &saved_settings) != 0)
    return false;
  struct termios &raw = raw_settings;
  raw = saved_settings;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // The settings complete before a handler can find them wanted.
  __atomic_signal_fence(__ATOMIC_SEQ_CST);
  // Set before the switch: a signal right after it must find the saved
  // settings marked for restoring, and a stop for taking raw mode again.
  raw_active = 1;
  raw_wanted = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    raw_wanted = 0;
    raw_active = 0;
    return false;
  }
  return true;
}

void restore_terminal() {
  // First, so that a SIGCONT from here on leaves the terminal alone.
  raw_wanted = 0;
  if (raw_active) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    raw_active = 0;
  }
}
