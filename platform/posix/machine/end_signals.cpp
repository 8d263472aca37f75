#include "platform/posix/machine/end_signals.h"

const int end_signals[] = {
    SIGTERM,   SIGHUP,  SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
    SIGXCPU,   SIGXFSZ, SIGILL, SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGSEGV,   SIGSYS,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
const int end_signal_count = sizeof end_signals / sizeof end_signals[0];

sigset_t end_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for_each_end_signal([&](int sig) { sigaddset(&set, sig); });
  return set;
}

namespace {

bool held = false;
sigset_t before_hold; // the mask to go back to

} // namespace

void hold_end_signals() {
  if (held)
    return;
  const sigset_t set = end_signal_set();
  sigprocmask(SIG_BLOCK, &set, &before_hold);
  held = true;
}

void release_end_signals() {
  if (!held)
    return;
  held = false;
  sigprocmask(SIG_SETMASK, &before_hold, nullptr);
}
