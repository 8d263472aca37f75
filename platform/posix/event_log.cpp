#include "platform/posix/event_log.h"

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
  // A reader that falls behind holds up the next line rather than losing it.
  fcntl(log_fd, F_SETFL, fcntl(log_fd, F_GETFL) & ~O_NONBLOCK);
  return 0;
}

int keep_log_off_disks() {
  const char *disk = log_fd < 0 ? nullptr : disk_image_same_as(log_fd);
  if (disk == nullptr)
    return 0;
  fprintf(stderr, "zantype: log %s is the disk %s; its lines would be written into the disk\n",
          log_path, disk);
  return 2;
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
  // One write per line: lines of several instances never interleave.
  while (write(log_fd, buffer, length) < 0 && errno == EINTR) {
  }
}
