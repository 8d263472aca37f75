#include "platform/posix/event_log.h"

#include "core/partitions/boot_sectors.h"
#include "platform/posix/disk_images.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
int log_fd = -1;
const char *log_path = nullptr;
int lost_lines = 0;
int lost_errno = 0; // why the first lost line was lost

// Whether the file the log has open starts with a boot sector of a known
// layout: then it is a disk image named where the log's value was left out.
bool holds_boot_sector(const char *path) {
  struct stat log_st, st;
  if (fstat(log_fd, &log_st) != 0 || !S_ISREG(log_st.st_mode))
    return false;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    return false;
  uint8_t sector[sector_size];
  const bool same = fstat(fd, &st) == 0 && st.st_dev == log_st.st_dev && st.st_ino == log_st.st_ino;
  const bool whole = same && pread(fd, sector, sizeof sector, 0) == sizeof sector;
  close(fd);
  if (!whole)
    return false;
  const uint16_t marker =
      static_cast<uint16_t>(sector[layout_marker_offset] | sector[layout_marker_offset + 1] << 8);
  return marker == marker_4_entries || marker == marker_16_entries;
}

} // namespace

int open_event_log(const char *path, bool create) {
  log_path = path;
  // Without O_NONBLOCK, opening a FIFO waits until something reads it.
  log_fd = open(
      path, O_WRONLY | O_APPEND | (create ? O_CREAT : 0) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (log_fd < 0) {
    const int err = errno;
    if (!create && err == ENOENT)
      return 0;
    struct stat st;
    if (err == ENXIO && stat(path, &st) == 0 && S_ISFIFO(st.st_mode))
      fprintf(stderr, "zantype: cannot open log %s: it is a FIFO that nothing reads\n", path);
    else
      fprintf(stderr, "zantype: cannot open log %s: %s\n", path, strerror(err));
    return 2;
  }
  struct stat st;
  if (fstat(log_fd, &st) == 0 && S_ISBLK(st.st_mode)) {
    fprintf(stderr, "zantype: log %s is a block device; its lines would be written over sectors\n",
            path);
    return 2;
  }
  // The descriptor stays non-blocking: a reader that stops never holds the
  // program up; the line is lost and reported at the end instead.
  return 0;
}

int keep_log_off_disks() {
  if (log_fd < 0)
    return 0;
  if (const char *disk = disk_image_same_as(log_fd)) {
    fprintf(stderr, "zantype: log %s is the disk %s; its lines would be written into the disk\n",
            log_path, disk);
    return 2;
  }
  if (holds_boot_sector(log_path)) {
    fprintf(stderr,
            "zantype: log %s looks like a disk image (it starts with a boot sector); was the "
            "log's file name left out?\n",
            log_path);
    return 2;
  }
  return 0;
}

void log_event(const char *line) {
  if (log_fd < 0)
    return;
  char buffer[128];
  size_t length = strlen(line);
  if (length > sizeof buffer - 1)
    length = sizeof buffer - 1;
  memcpy(buffer, line, length);
  buffer[length++] = '\n';
  // One write per line: lines of several instances never interleave. A
  // full FIFO or disk loses the line.
  ssize_t n;
  while ((n = write(log_fd, buffer, length)) < 0 && errno == EINTR) {
  }
  if (n == static_cast<ssize_t>(length))
    return;
  if (lost_lines++ == 0)
    lost_errno = n < 0 ? errno : ENOSPC;
}

bool report_lost_log_lines() {
  if (lost_lines == 0)
    return false;
  fprintf(stderr, "zantype: %d line%s could not be written to the log %s: %s\n", lost_lines,
          lost_lines == 1 ? "" : "s", log_path,
          lost_errno == EAGAIN ? "nothing read it in time" : strerror(lost_errno));
  return true;
}
