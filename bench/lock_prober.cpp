// lock_prober PATH: takes a shared flock on PATH for 1 to 9 ms at a time
// (at random) and takes it again after each release, as udev does while it
// probes a disk in a burst of probes, until it is ended (SIGTERM). Between
// a release and the next take, 50 microseconds of the probe's own work (a
// busy wait): flock keeps no queue, and a take within a microsecond of the
// release, on another processor, comes before any waiter the kernel wakes.
// Prints "held" once the first lock is held.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

namespace {

long long now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: lock_prober PATH\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  srand(static_cast<unsigned>(getpid()));
  for (bool first = true;; first = false) {
    if (flock(fd, LOCK_SH) != 0) {
      perror("lock_prober: flock");
      return 1;
    }
    if (first) {
      printf("held\n");
      fflush(stdout);
    }
    const timespec hold = {0, (1 + rand() % 9) * 1000000L};
    nanosleep(&hold, nullptr);
    flock(fd, LOCK_UN);
    const long long released = now_ns();
    while (now_ns() - released < 50000) {
    }
  }
}
