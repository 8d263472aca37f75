#include "platform/posix/terminal/standard_descriptors.h"

#include <errno.h>
#include <fcntl.h>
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
