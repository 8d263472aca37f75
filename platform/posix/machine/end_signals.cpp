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

end_signals_blocker::end_signals_blocker() {
  const sigset_t set = end_signal_set();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

end_signals_blocker::~end_signals_blocker() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
