#include "platform/posix/disks/sector_backup.h"

#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/machine/event_log.h"
#include "platform/services.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int name_size = 4096;

// PREFIX-0x8N.bin into `name`; false when it does not fit.
bool backup_name(const char *prefix, uint8_t drive, char *name) {
  return snprintf(name, name_size, "%s-0x%02x.bin", prefix, drive) < name_size;
}

// The new file's name in its folder survives a crash only once the folder
// is synced too. A file system that cannot sync a folder says EINVAL.
int sync_folder(const char *name) {
  char folder[name_size];
  if (!folder_of(name, folder, sizeof folder))
    return ENAMETOOLONG;
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  int err = sync_to_disk(fd);
  if (err == EINVAL)
    err = 0;
  close(fd);
  return err;
}

} // namespace

int write_backup(const char *prefix, uint8_t drive, const uint8_t *sector) {
  char name[name_size];
  if (!backup_name(prefix, drive, name))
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
  if (err == 0)
    err = sync_to_disk(fd);
  if (close(fd) != 0 && err == 0 && errno != EINTR)
    err = errno;
  if (err == 0)
    err = sync_folder(name);
  // A backup cut short is no backup.
  if (err != 0)
    unlink(name);
  return err;
}

void remove_backup(const char *prefix, uint8_t drive) {
  char name[name_size];
  if (backup_name(prefix, drive, name))
    unlink(name);
}

int backup_refused(const char *prefix, uint8_t drive) {
  char name[name_size];
  if (!backup_name(prefix, drive, name))
    return ENAMETOOLONG;
  struct stat st;
  if (lstat(name, &st) == 0)
    return EEXIST;
  if (errno != ENOENT)
    return errno;
  return folder_refuses_new_file(name);
}
