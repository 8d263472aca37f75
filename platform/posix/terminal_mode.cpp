#include "platform/posix/terminal_mode.h"

#include "platform/posix/console.h"

#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct termios saved_settings;
volatile sig_atomic_t raw_active = 0;

const int end_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

sigset_t end_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : end_signals)
    sigaddset(&set, sig);
  return set;
}

// Restores the terminal, then dies of the same signal, so that the parent
// sees why the program ended. Nothing pending is written.
void end_on_signal(int sig) {
  flush_console(); // what the editor has shown is no pending change
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_handlers() {
  struct sigaction action = {};
  action.sa_handler = end_on_signal;
  action.sa_mask = end_signal_set();
  for (int sig : end_signals)
    sigaction(sig, &action, nullptr);
  // A closed output pipe is a failed write (EPIPE), not the end of the
  // program.
  signal(SIGPIPE, SIG_IGN);
  atexit(restore_terminal);
}

} // namespace

bool enter_raw_mode() {
  install_handlers();
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_settings) != 0)
    return false;
  struct termios raw = saved_settings;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | PARMRK);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Set before the switch: a signal right after it must find the saved
  // settings marked for restoring.
  raw_active = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    raw_active = 0;
    return false;
  }
  return true;
}

void restore_terminal() {
  if (raw_active) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    raw_active = 0;
  }
}

end_signals_blocker::end_signals_blocker() {
  const sigset_t set = end_signal_set();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

end_signals_blocker::~end_signals_blocker() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
