#include "platform/posix/machine/event_log.h"
#include "platform/posix/text/error_words.h"
#include "platform/posix/text/text_escape.h"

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
// Why a new file named `path` could not be made in its folder: the folder's
// errno when it is missing or takes no new file, otherwise 0.
int folder_refuses_new_file(const char *path) {
  char folder[4096];
  const char *slash = strrchr(path, '/');
  size_t length = slash == nullptr ? 0 : slash == path ? 1 : static_cast<size_t>(slash - path);
  if (length >= sizeof folder)
    return ENAMETOOLONG;
  if (slash == nullptr)
    folder[length++] = '.';
  else
    memcpy(folder, path, length);
  folder[length] = 0;
  struct stat st;
  if (stat(folder, &st) != 0)
    return errno;
  if (!S_ISDIR(st.st_mode))
    return ENOTDIR;
  return access(folder, W_OK | X_OK) != 0 ? errno : 0;
}
} // namespace

int open_event_log(const char *path, bool create) {
  log_path = path;
  // Without O_NONBLOCK, opening a FIFO waits until something reads it.
  log_fd = open(
      path, O_WRONLY | O_APPEND | (create ? O_CREAT : 0) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (log_fd < 0) {
    int err = errno;
    // A dry run creates no log, but foresees whether the real run could.
    if (!create && err == ENOENT) {
      err = folder_refuses_new_file(path);
      if (err == 0)
        return 0;
    }
    struct stat st;
    if (err == ENXIO && stat(path, &st) == 0 && S_ISFIFO(st.st_mode))
      fprintf(stderr, "zantype: cannot open log %s: it is a FIFO that nothing reads\n",
              shown_path(path));
    else
      fprintf(stderr, "zantype: cannot open log %s: %s\n", shown_path(path), error_words(err));
    return 2;
  }
  struct stat st;
  if (fstat(log_fd, &st) == 0 && S_ISBLK(st.st_mode)) {
    fprintf(stderr, "zantype: log %s is a block device; its lines would be written over sectors\n",
            shown_path(path));
    return 2;
  }
  // The descriptor stays non-blocking: a reader that stops never holds the
  // program up; the line is lost and reported at the end instead.
  return 0;
}

int event_log_descriptor() { return log_fd; }

const char *event_log_path() { return log_path; }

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
          lost_lines == 1 ? "" : "s", shown_path(log_path),
          lost_errno == EAGAIN ? "nothing read it in time" : error_words(lost_errno));
  return true;
}
