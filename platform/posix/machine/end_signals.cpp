/*
 * Blocks the ending signals around a critical stretch and puts the earlier mask back afterwards.
 * One flag and one saved mask serve the whole program, so holds do not nest: the first release
 * ends the hold.
 */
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
void (*flush_before_end)() = nullptr;

} // namespace

void hold_end_signals() {
  // Blocking again would save the already blocked mask over before_hold.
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
  sigset_t pending;
  if (flush_before_end != nullptr && sigpending(&pending) == 0) {
    bool ending = false;
    for_each_end_signal([&](int sig) {
      // A signal blocked before the hold stays blocked after it, so it ends nothing now.
      ending |= sigismember(&pending, sig) == 1 && sigismember(&before_hold, sig) == 0;
    });
    if (ending)
      flush_before_end();
  }
  // Pending signals are delivered here, so the flush comes first.
  sigprocmask(SIG_SETMASK, &before_hold, nullptr);
}

void flush_before_held_end(void (*flush)()) { flush_before_end = flush; }
