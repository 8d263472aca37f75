// lock_prober PATH: takes a shared flock on PATH for 1 to 9 ms at a time
// (at random), again at once after each release, as udev does while it
// probes a disk in a burst of probes: each probe opens the disk, locks it,
// and lets go by closing it; until it is ended (SIGTERM). Prints "held"
// once the first lock is held.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: lock_prober PATH\n");
    return 2;
  }
  srand(static_cast<unsigned>(getpid()));
  for (bool first = true;; first = false) {
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      perror(argv[1]);
      return 1;
    }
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
    close(fd);
  }
}
