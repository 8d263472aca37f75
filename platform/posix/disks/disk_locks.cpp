#include "platform/posix/disks/disk_locks.h"

#include <errno.h>
#include <sys/file.h>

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
