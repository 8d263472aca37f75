#include "platform/posix/disks/disk_locks.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>

bool locked_elsewhere(int fd) {
  if (fd < 0)
    return false;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    return errno == EWOULDBLOCK;
  }
  return false;
}

bool held_elsewhere(int fd) {
  if (locked_elsewhere(fd))
    return true;
  if (fd >= 0)
    (void)flock(fd, LOCK_UN);
  return false;
}

int take_lock_waiting(int fd) {
  if (fd < 0 || flock(fd, LOCK_EX) == 0)
    return 0;
  return errno == EINTR ? EINTR : 0;
}

int wait_for_lock_release(int fd) {
  if (const int err = take_lock_waiting(fd))
    return err;
  if (fd >= 0)
    (void)flock(fd, LOCK_UN);
  return 0;
}

namespace {

// SIGALRM's action before the wait, and the signal mask.
struct sigaction alarm_before;
sigset_t mask_before;

// After the timer's first signal it sends one again this often: a signal
// that came just before the take began to wait, and so did not cut it
// short, is followed by one that does.
constexpr long alarm_repeat_us = 5000;

void on_alarm(int, siginfo_t *info, void *) {
  // The timer's own: the signal has done its part by interrupting the take.
  if (info->si_code == SI_KERNEL)
    return;
  // Another program's: it ends the program as it would have without the
  // wait (once its action is back, when the handler returns), unless it was
  // ignored.
  if (alarm_before.sa_handler != SIG_IGN) {
    sigaction(SIGALRM, &alarm_before, nullptr);
    raise(SIGALRM);
  }
}

} // namespace

void begin_lock_wait() {
  struct sigaction action = {};
  action.sa_sigaction = on_alarm;
  // No SA_RESTART: the interrupted flock returns EINTR.
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, &alarm_before);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &alarm, &mask_before);
}

void arm_lock_wait(uint32_t ms) {
  itimerval timer = {};
  timer.it_value.tv_sec = ms / 1000;
  timer.it_value.tv_usec = static_cast<long>(ms % 1000) * 1000;
  if (ms != 0)
    timer.it_interval.tv_usec = alarm_repeat_us;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

void end_lock_wait() {
  // Stopped before SIGALRM's action goes back: a signal sent before the
  // timer stopped has reached the handler by then.
  arm_lock_wait(0);
  sigaction(SIGALRM, &alarm_before, nullptr);
  sigprocmask(SIG_SETMASK, &mask_before, nullptr);
}

int lock_holder(int fd, char *name, size_t size) {
  struct stat st;
  if (size == 0 || fd < 0 || fstat(fd, &st) != 0)
    return 0;
  name[0] = '\0';
  FILE *locks = fopen("/proc/locks", "re");
  if (locks == nullptr)
    return 0;
  // "1: FLOCK  ADVISORY  WRITE 7195 fe:00:10954059 0 EOF": the holder's pid
  // and the file as major:minor (hexadecimal) of its file system and inode.
  // A line with "->" is a process waiting for that lock, not holding it.
  int pid = 0;
  char line[256];
  while (pid == 0 && fgets(line, sizeof line, locks) != nullptr) {
    char kind[16], mode[16], access[16];
    unsigned major_number, minor_number;
    unsigned long inode;
    int holder;
    if (sscanf(line, "%*d: %15s %15s %15s %d %x:%x:%lu", kind, mode, access, &holder, &major_number,
               &minor_number, &inode) == 7 &&
        major_number == major(st.st_dev) && minor_number == minor(st.st_dev) &&
        inode == st.st_ino && holder > 0 && holder != getpid())
      pid = holder;
  }
  fclose(locks);
  if (pid == 0)
    return 0;
  char path[32];
  snprintf(path, sizeof path, "/proc/%d/comm", pid);
  const int comm = open(path, O_RDONLY | O_CLOEXEC);
  if (comm >= 0) {
    const ssize_t n = read(comm, name, size - 1);
    name[n > 0 ? n : 0] = '\0';
    close(comm);
    // The name ends with a newline.
    if (char *end = strchr(name, '\n'))
      *end = '\0';
  }
  return pid;
}
