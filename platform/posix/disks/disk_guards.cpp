/*
 * Refuses to start when a standard stream or the event log would land on one of the disks or on a
 * backup's name. Streams and log are matched by the identity of their open descriptor, so links
 * and loop devices are seen through; the backup check goes by name. Each check gives exit_normal
 * or exit_refused, and the checks on the opened images need those images open first.
 */
#include "platform/posix/disks/disk_guards.h"

#include "core/editor/program.h"
#include "platform/posix/disks/disk_images.h"
#include "platform/posix/disks/sector_backup.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/machine/event_log.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"
#include "platform/services.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether the file the log has open starts with a boot sector of a known
// layout: then it is a disk image named where the log's value was left out.
bool holds_boot_sector(int log_fd, const char *path) {
  struct stat log_st;
  if (fstat(log_fd, &log_st) != 0 || !S_ISREG(log_st.st_mode))
    return false;
  const disk_handle disk = open_image_path(path).disk;
  if (disk.fd < 0)
    return false;
  uint8_t sector[sector_size];
  // The path is opened anew, so it must still lead to the log's own file; otherwise the sector is
  // not even read.
  const bool listed = same_disk_file(log_st, disk.st) &&
                      read_listed_sector_zero(disk, sector).what == disk_refusal::kind::none;
  close(disk.fd);
  return listed;
}

} // namespace

exit_status keep_standard_streams_off(const char *const paths[2], const disk_identity ids[2],
                                      bool reads_keys) {
  static const char *const names[3] = {"standard input", "standard output", "standard error"};
  // Standard error first: when it is a disk, no message may go there.
  for (int fd = 2; fd >= (reads_keys ? 0 : 1); --fd) {
    // A closed stream, a terminal or a pipe gets the kind `other`, which matches no disk.
    const disk_identity id = identity_of(fd);
    for (int d = 0; d < 2; ++d) {
      // Offsets do not count: standard output on a file that a loop device serves from byte
      // 1048576 is refused too.
      if (paths[d] == nullptr || !same_identity(id, ids[d]))
        continue;
      if (fd != 2)
        tell("%s is the disk %s; %s", names[fd], shown_path(paths[d]),
             fd == 0 ? "its sector would be read as keys" : "the screen would be written into it");
      return exit_refused;
    }
  }
  return exit_normal;
}

exit_status keep_standard_streams_off_images(bool reads_keys) {
  const char *const paths[2] = {disk_image_path(0), disk_image_path(1)};
  const disk_identity ids[2] = {disk_image_identity(0), disk_image_identity(1)};
  return keep_standard_streams_off(paths, ids, reads_keys);
}

exit_status keep_log_off_disks() {
  const int log_fd = event_log_descriptor();
  if (log_fd < 0)
    return exit_normal;
  const char *log_path = event_log_path();
  // Asked first, as it finds a named disk whatever its sector 0 holds; the boot sector check below
  // is for files not named as disks.
  if (const char *disk = disk_image_same_as(log_fd)) {
    tell("log %s is the disk %s; its lines would be written into the disk", shown_path(log_path),
         shown_path(disk));
    return exit_refused;
  }
  if (holds_boot_sector(log_fd, log_path)) {
    tell("log %s looks like a disk image (it starts with a boot sector); was the log's file name "
         "left out?",
         shown_path(log_path));
    return exit_refused;
  }
  return exit_normal;
}

exit_status keep_log_off_backups(const char *log_path, const char *backup_prefix) {
  if (log_path == nullptr || backup_prefix == nullptr)
    return exit_normal;
  // 0 can mean no match because the disks are numbered 0x80 and 0x81.
  const uint8_t drive = backup_named(backup_prefix, log_path);
  if (drive == 0)
    return exit_normal;
  tell("log %s is the name of disk 0x%02X's backup (--backup %s); the log and the backup need "
       "names of their own",
       shown_path(log_path), drive, shown_path(backup_prefix));
  return exit_refused;
}
