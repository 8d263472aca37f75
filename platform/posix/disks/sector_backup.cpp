#include "platform/posix/disks/sector_backup.h"

#include "core/editor/program.h"
#include "platform/posix/disks/disk_image.h"
#include "platform/posix/disks/disk_images.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/machine/event_log.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"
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

// The name each disk's backup has, or had when it was last tried: what the
// messages name.
char tried[2][name_size];

// --backup DIR/: the backups are named by disk and time in DIR.
bool in_folder(const char *prefix) {
  const size_t length = strlen(prefix);
  return length > 0 && prefix[length - 1] == '/';
}

// The time in the names of a folder's backups: taken once, at the first
// name, so that the backups of both disks carry the same one.
const char *run_stamp() {
  static char stamp[24];
  if (stamp[0] == 0)
    time_stamp(stamp, sizeof stamp, false);
  return stamp;
}

// The backup's name, `choice` 0: PREFIX-0x8N.bin, or for a folder
// DIR/zantype-0x8N-STAMP.bin; choice 1, a folder's second name for a first
// that is taken (another run in the same second): DIR/zantype-0x8N-STAMP-PID.bin.
// Into `name`; false when it does not fit.
bool backup_name(const char *prefix, uint8_t drive, char *name, int choice = 0) {
  const int length = !in_folder(prefix) ? snprintf(name, name_size, "%s-0x%02x.bin", prefix, drive)
                     : choice == 0 ? snprintf(name, name_size, "%szantype-0x%02x-%s.bin", prefix,
                                              drive, run_stamp())
                                   : snprintf(name, name_size, "%szantype-0x%02x-%s-%d.bin", prefix,
                                              drive, run_stamp(), getpid());
  return length >= 0 && length < name_size;
}

// The names a backup may take, one after the other: a prefix's one, a
// folder's two.
int name_choices(const char *prefix) { return in_folder(prefix) ? 2 : 1; }

// The last part of a path: the name within its folder.
const char *base_of(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

int open_folder_errno(const char *name) {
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

int write_all_errno(int fd, const uint8_t *sector) {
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
int put_in_place_errno(const char *temp, const char *base, const made_file &file) {
  if (syscall(SYS_renameat2, folder_fd, temp, folder_fd, base, rename_noreplace) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS)
    return errno;
  if (linkat(folder_fd, temp, folder_fd, base, 0) != 0)
    return errno;
  remove_if_ours(temp, file);
  return 0;
}

// One try of write_backup_errno under the name `name`: EEXIST when a file has it.
int write_backup_as_errno(const char *name, uint8_t drive, const uint8_t *sector) {
  if (const int err = open_folder_errno(name))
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
  int err = write_all_errno(fd, sector);
  if (err == 0)
    err = sync_to_disk_errno(fd);
  if (close(fd) != 0 && err == 0 && errno != EINTR)
    err = errno;
  if (err == 0)
    err = put_in_place_errno(temp, base, file);
  if (err != 0) {
    remove_if_ours(temp, file);
    return err;
  }
  // The new name survives a crash only once the folder is synced too. A
  // file system that cannot sync a folder says EINVAL: the name is as safe
  // there as it can be made.
  err = sync_to_disk_errno(folder_fd);
  if (err != 0 && err != EINVAL) {
    remove_if_ours(base, file);
    return err;
  }
  file.made = true;
  made[drive & 1] = file;
  return 0;
}

} // namespace

int write_backup_errno(const char *prefix, uint8_t drive, const uint8_t *sector) {
  int err = EEXIST;
  // A name taken, even between the look and the rename (another run of
  // the same second), moves on to the next one.
  for (int choice = 0; choice < name_choices(prefix) && err == EEXIST; ++choice) {
    char *name = tried[drive & 1];
    if (!backup_name(prefix, drive, name, choice))
      return ENAMETOOLONG;
    err = write_backup_as_errno(name, drive, sector);
  }
  return err;
}

void remove_backup(uint8_t drive) {
  made_file &file = made[drive & 1];
  if (file.made)
    remove_if_ours(base_of(tried[drive & 1]), file);
  file.made = false;
}

const char *backup_path(const char *prefix, uint8_t drive) {
  char *name = tried[drive & 1];
  if (name[0] == 0 && !backup_name(prefix, drive, name))
    snprintf(name, name_size, "%s", prefix);
  return name;
}

int backup_refused_errno(const char *prefix, uint8_t drive) {
  int err = EEXIST;
  for (int choice = 0; choice < name_choices(prefix) && err == EEXIST; ++choice) {
    char *name = tried[drive & 1];
    if (!backup_name(prefix, drive, name, choice))
      return ENAMETOOLONG;
    struct stat st;
    if (lstat(name, &st) == 0)
      continue;
    if (errno != ENOENT)
      return errno;
    err = folder_refuses_new_file_errno(name);
  }
  return err;
}

uint8_t backup_named(const char *prefix, const char *path) {
  char folder[name_size];
  struct stat path_folder;
  if (!folder_of(path, folder, sizeof folder) || stat(folder, &path_folder) != 0)
    return 0;
  for (uint8_t drive = 0x80; drive <= 0x81; ++drive) {
    char name[name_size];
    struct stat backup_folder;
    // A folder's backups: any name of their form, whatever its time.
    if (in_folder(prefix)
            ? snprintf(name, name_size, "%szantype-0x%02x-", prefix, drive) >= name_size
            : !backup_name(prefix, drive, name))
      continue;
    if (!folder_of(name, folder, sizeof folder) || stat(folder, &backup_folder) != 0 ||
        backup_folder.st_dev != path_folder.st_dev || backup_folder.st_ino != path_folder.st_ino)
      continue;
    const char *base = base_of(path);
    const size_t length = strlen(base), start = strlen(base_of(name));
    if (in_folder(prefix) ? length > start + 4 && strncmp(base, base_of(name), start) == 0 &&
                                strcmp(base + length - 4, ".bin") == 0
                          : strcmp(base_of(name), base) == 0)
      return drive;
  }
  return 0;
}

// The backups of the run's images (disk_images.h): those of the disks the
// editor will list, made at the start from sector 0 as read then.

namespace {

// The disks a backup is made of: those the editor will list, so those it
// may write. Without a recognised disk 0x80 the start fails, and nothing
// is written.
bool backed_up_disk(int d) {
  return listed_at_start(run_images[0]) && listed_at_start(run_images[d]);
}

void tell_no_backup(int d, int err) {
  tell("disk 0x%02X (%s): no backup %s: %s; nothing was changed", first_disk + d,
       shown_path(run_images[d].file.path),
       shown_path(backup_path(backup_prefix, static_cast<uint8_t>(first_disk + d))),
       error_words(err));
}

} // namespace

exit_status make_backups() {
  if (backup_prefix == nullptr)
    return exit_normal;
  for (int d = 0; d < 2; ++d) {
    if (!backed_up_disk(d))
      continue;
    const int err = write_backup_errno(backup_prefix, static_cast<uint8_t>(first_disk + d),
                                       run_images[d].sector.at_start);
    if (err != 0) {
      tell_no_backup(d, err);
      // No half of a pair stays behind to refuse the next try.
      discard_backups();
      return exit_refused;
    }
    run_images[d].sector.backed_up = true;
  }
  return exit_normal;
}

void discard_backups() {
  for (int d = 0; d < 2; ++d) {
    if (run_images[d].sector.backed_up)
      remove_backup(static_cast<uint8_t>(first_disk + d));
    run_images[d].sector.backed_up = false;
  }
}

exit_status check_backups() {
  if (backup_prefix == nullptr)
    return exit_normal;
  for (int d = 0; d < 2; ++d) {
    if (!backed_up_disk(d))
      continue;
    if (const int err = backup_refused_errno(backup_prefix, static_cast<uint8_t>(first_disk + d))) {
      tell_no_backup(d, err);
      return exit_refused;
    }
  }
  return exit_normal;
}
