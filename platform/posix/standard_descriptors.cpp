#include "platform/posix/standard_descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

bool open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // The lowest free number: fd itself, since those below it are open.
    const int null_fd = open("/dev/null", O_RDWR | O_NOCTTY);
    if (null_fd != fd) {
      if (null_fd >= 0)
        close(null_fd);
      return false;
    }
  }
  return true;
}

int keep_standard_streams_off(const char *const paths[2], const disk_identity ids[2]) {
  static const char *const names[3] = {"standard input", "standard output", "standard error"};
  // Standard error first: when it is a disk, no message may go there.
  for (int fd = 2; fd >= 0; --fd) {
    const disk_identity id = identity_of(fd);
    for (int d = 0; d < 2; ++d) {
      if (paths[d] == nullptr || !same_identity(id, ids[d]))
        continue;
      if (fd != 2)
        fprintf(stderr, "zantype: %s is the disk %s; %s\n", names[fd], paths[d],
                fd == 0 ? "its sector would be read as keys"
                        : "the screen would be written into it");
      return 2;
    }
  }
  return 0;
}
