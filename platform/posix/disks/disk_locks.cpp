#include "platform/posix/disks/disk_locks.h"

#include "core/terminal/text_builder.h"
#include "platform/posix/disks/disk_image.h"
#include "platform/posix/machine/machine_services.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <time.h>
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

int take_lock_waiting_errno(int fd) {
  if (fd < 0 || flock(fd, LOCK_EX) == 0)
    return 0;
  return errno == EINTR ? EINTR : 0;
}

int wait_for_lock_release_errno(int fd) {
  if (const int err = take_lock_waiting_errno(fd))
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

// The wait for the images' locks at the start, and what it tells.

namespace {

// A loop device is locked together with its file when the two share
// sector 0, so that an instance on the file and one on the loop device
// meet. Another loop device that shares bytes of sector 0 with it is only
// looked at: each of two instances holds its own locks before it looks at
// the other's, so the later one sees the earlier one's.
bool image_locked_elsewhere(const disk_image &image) {
  if (locked_elsewhere(image.file.disk.fd) || locked_elsewhere(image.file.backing_fd))
    return true;
  for (int i = 0; i < image.file.sharing_count; ++i)
    if (held_elsewhere(image.file.sharing_fds[i]))
      return true;
  return false;
}

// After this long, standard error says whose lock is awaited.
constexpr uint32_t lock_wait_told_ms = 500;

// "5 seconds", "1 second", "0.5 seconds": a time in milliseconds as the
// command line gives it, no trailing zeros after the point. The text lives
// until the next call.
const char *seconds(uint32_t ms) {
  static char text[32];
  text_builder words(text, sizeof text);
  words.put_unsigned_right(ms / 1000, 0);
  for (uint32_t rest = ms % 1000, place = 100; rest != 0; rest %= place, place /= 10) {
    if (place == 100)
      words.put_char('.');
    words.put_char(static_cast<char>('0' + rest / place));
  }
  words.put_text(ms == 1000 ? " second" : " seconds");
  return text;
}

// Who holds the lock of the image, "flock (process 7195)", or nullptr when
// that cannot be seen from here. The text lives until the next call.
const char *lock_holder_of(const disk_image &image) {
  char name[64];
  int pid = lock_holder(image.file.disk.fd, name, sizeof name);
  if (pid == 0)
    pid = lock_holder(image.file.backing_fd, name, sizeof name);
  for (int i = 0; pid == 0 && i < image.file.sharing_count; ++i)
    pid = lock_holder(image.file.sharing_fds[i], name, sizeof name);
  if (pid == 0)
    return nullptr;
  static char holder[128];
  text_builder words(holder, sizeof holder);
  words.put_text(name[0] != '\0' ? shown_path(name) : "?");
  words.put_text(" (process ");
  words.put_signed(pid);
  words.put_char(')');
  return holder;
}

// The first image whose lock another program holds, each lock taken
// without waiting (see image_locked_elsewhere), or nullptr when every lock
// is taken.
const disk_image *first_image_locked_elsewhere() {
  for (const disk_image &image : run_images) {
    if (image_locked_elsewhere(image))
      return &image;
  }
  return nullptr;
}

// The locks of image_locked_elsewhere, each one waited for in the kernel
// until its holder lets go: nullptr when every one was free at its turn,
// otherwise the image whose wait a signal cut short.
const disk_image *take_locks_waiting() {
  for (const disk_image &image : run_images) {
    if (take_lock_waiting_errno(image.file.disk.fd) != 0 ||
        take_lock_waiting_errno(image.file.backing_fd) != 0)
      return &image;
    for (int i = 0; i < image.file.sharing_count; ++i)
      if (wait_for_lock_release_errno(image.file.sharing_fds[i]) != 0)
        return &image;
  }
  return nullptr;
}

} // namespace

// Takes the lock of every image, waiting up to lock_wait_ms for one that
// another program holds, and saying after lock_wait_told_ms whose it is.
// Returns the image still held by another at the end of the wait, or
// nullptr when every lock is taken. udev holds a lock for a moment at a
// time, and one probe may follow another at once: the wait blocks in the
// kernel, which wakes it at the holder's release, under a timer that cuts
// it short at the moment of telling and at the bound.
const disk_image *wait_for_locks() {
  // The wait starts at the first lock found held: a start that takes every
  // lock at once never reads the clock nor sets a timer.
  const disk_image *held = first_image_locked_elsewhere();
  if (held == nullptr || lock_wait_ms == 0)
    return held;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const bool telling = lock_wait_ms > lock_wait_told_ms;
  bool told = false;
  begin_lock_wait();
  for (;;) {
    // Told before the bound is looked at: a wait past the moment of telling
    // is told even when the program ran late and its bound has passed too.
    const uint32_t waited = static_cast<uint32_t>(milliseconds_since(start));
    if (!told && telling && waited >= lock_wait_told_ms) {
      const char *holder = lock_holder_of(*held);
      tell("waiting for the lock on %s, held by %s, for up to %s (--lock-wait)",
           shown_path(held->file.path), holder != nullptr ? holder : "another program",
           seconds(lock_wait_ms));
      told = true;
    }
    if (waited >= lock_wait_ms)
      break;
    arm_lock_wait((!told && telling ? lock_wait_told_ms : lock_wait_ms) - waited);
    const disk_image *cut_short = take_locks_waiting();
    // No signal comes while the line is told or the locks are looked at.
    arm_lock_wait(0);
    // Each lock was free at its turn; now all of them at once, as a start
    // without a wait finds them.
    held = cut_short != nullptr ? cut_short : first_image_locked_elsewhere();
    if (held == nullptr)
      break;
  }
  end_lock_wait();
  return held;
}

void tell_still_locked(const disk_image &held) {
  const char *holder = lock_holder_of(held);
  char waited[96];
  text_builder words(waited, sizeof waited);
  if (lock_wait_ms > 0) {
    words.put_text(", still after ");
    words.put_text(seconds(lock_wait_ms));
    words.put_text("; --lock-wait SECONDS waits longer");
  }
  // flock(1) and any other program can hold the same lock.
  tell("%s is locked by another program%s%s%s", shown_path(held.file.path),
       holder != nullptr ? ": " : " (another zantype, or one that holds flock on it)",
       holder != nullptr ? holder : "", waited);
}
