#include "platform/posix/disks/sector_backup.h"

#include "platform/services.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int save_backup(const char *prefix, uint8_t drive, const uint8_t *sector) {
  char name[4096];
  if (snprintf(name, sizeof name, "%s-0x%02x.bin", prefix, drive) >= static_cast<int>(sizeof name))
    return ENAMETOOLONG;
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0)
    return errno;
  int err = 0;
  int put = 0;
  while (err == 0 && put < sector_size) {
    const ssize_t n = write(fd, sector + put, sector_size - put);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      err = n < 0 ? errno : ENOSPC;
    else
      put += static_cast<int>(n);
  }
  while (err == 0 && fsync(fd) != 0) {
    if (errno != EINTR)
      err = errno;
  }
  if (close(fd) != 0 && err == 0 && errno != EINTR)
    err = errno;
  // A backup cut short is no backup; the next write tries afresh.
  if (err != 0)
    unlink(name);
  return err;
}
