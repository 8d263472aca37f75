#include "platform/posix/disks/sector_backup.h"

#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/machine/event_log.h"
#include "platform/services.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int name_size = 4096;

// renameat2's flag: the new name must not exist yet (linux/fs.h).
constexpr unsigned rename_noreplace = 1;

// The prefix's folder, opened at the first backup of the run: every later
// step names its files relative to it, so that a folder renamed or swapped
// meanwhile changes nothing of where they go.
int folder_fd = -1;

// The file each backup is in, as made by this run: a cleanup removes that
// file alone, whatever the name leads to by then.
struct made_file {
  bool made = false;
  dev_t dev = 0;
  ino_t ino = 0;
};
made_file made[2];

// PREFIX-0x8N.bin into `name`; false when it does not fit.
bool backup_name(const char *prefix, uint8_t drive, char *name) {
  return snprintf(name, name_size, "%s-0x%02x.bin", prefix, drive) < name_size;
}

// The last part of a path: the name within its folder.
const char *base_of(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

int open_folder(const char *name) {
  if (folder_fd >= 0)
    return 0;
  char folder[name_size];
  if (!folder_of(name, folder, sizeof folder))
    return ENAMETOOLONG;
  folder_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folder_fd < 0 ? errno : 0;
}

// Removes `name` from the folder when it still names the file `file`.
void remove_if_ours(const char *name, const made_file &file) {
  struct stat st;
  if (fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == file.dev &&
      st.st_ino == file.ino)
    unlinkat(folder_fd, name, 0);
}

// Creates the file the backup is written into before it gets its name: one
// that no one takes for a backup, PREFIX-0x8N.bin.incomplete-PID. A file
// left by a run that died with that process number gets a counter on top.
int create_temporary(const char *base, char *temp, made_file &file) {
  for (int n = 0;; ++n) {
    const int length = n == 0 ? snprintf(temp, name_size, "%s.incomplete-%d", base, getpid())
                              : snprintf(temp, name_size, "%s.incomplete-%d-%d", base, getpid(), n);
    if (length >= name_size) {
      errno = ENAMETOOLONG;
      return -1;
    }
    const int fd =
        openat(folder_fd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      struct stat st;
      if (fstat(fd, &st) == 0) {
        file.dev = st.st_dev;
        file.ino = st.st_ino;
      }
      return fd;
    }
    if (errno != EEXIST || n == 9)
      return -1;
  }
}

int write_all(int fd, const uint8_t *sector) {
  int put = 0;
  while (put < sector_size) {
    const ssize_t n = write(fd, sector + put, sector_size - put);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return n < 0 ? errno : ENOSPC;
    put += static_cast<int>(n);
  }
  return 0;
}

// Gives the finished file its name, never over a file that has it: a
// rename that refuses to replace, or, where the file system cannot make
// one, a second name and the temporary one taken away.
int put_in_place(const char *temp, const char *base, const made_file &file) {
  if (syscall(SYS_renameat2, folder_fd, temp, folder_fd, base, rename_noreplace) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return errno;
  if (linkat(folder_fd, temp, folder_fd, base, 0) != 0)
    return errno;
  remove_if_ours(temp, file);
  return 0;
}

} // namespace

int write_backup(const char *prefix, uint8_t drive, const uint8_t *sector) {
  char name[name_size];
  if (!backup_name(prefix, drive, name))
    return ENAMETOOLONG;
  if (const int err = open_folder(name))
    return err;
  const char *base = base_of(name);
  // A backup that is there is never written over: nothing is made for it.
  struct stat st;
  if (fstatat(folder_fd, base, &st, AT_SYMLINK_NOFOLLOW) == 0)
    return EEXIST;
  // Written under another name and synced before it is named: a crash at
  // any moment leaves no file under the backup's name that is not the
  // whole sector.
  char temp[name_size];
  made_file file;
  const int fd = create_temporary(base, temp, file);
  if (fd < 0)
    return errno;
  int err = write_all(fd, sector);
  if (err == 0)
    err = sync_to_disk(fd);
  if (close(fd) != 0 && err == 0 && errno != EINTR)
    err = errno;
  if (err == 0)
    err = put_in_place(temp, base, file);
  if (err != 0) {
    remove_if_ours(temp, file);
    return err;
  }
  // The new name survives a crash only once the folder is synced too. A
  // file system that cannot sync a folder says EINVAL: the name is as safe
  // there as it can be made.
  err = sync_to_disk(folder_fd);
  if (err != 0 && err != EINVAL) {
    remove_if_ours(base, file);
    return err;
  }
  file.made = true;
  made[drive & 1] = file;
  return 0;
}

void remove_backup(const char *prefix, uint8_t drive) {
  made_file &file = made[drive & 1];
  char name[name_size];
  if (file.made && backup_name(prefix, drive, name))
    remove_if_ours(base_of(name), file);
  file.made = false;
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

uint8_t backup_named(const char *prefix, const char *path) {
  char folder[name_size];
  struct stat path_folder;
  if (!folder_of(path, folder, sizeof folder) || stat(folder, &path_folder) != 0)
    return 0;
  for (uint8_t drive = 0x80; drive <= 0x81; ++drive) {
    char name[name_size];
    struct stat backup_folder;
    if (!backup_name(prefix, drive, name) || !folder_of(name, folder, sizeof folder) ||
        stat(folder, &backup_folder) != 0)
      continue;
    if (backup_folder.st_dev == path_folder.st_dev && backup_folder.st_ino == path_folder.st_ino &&
        strcmp(base_of(name), base_of(path)) == 0)
      return drive;
  }
  return 0;
}
