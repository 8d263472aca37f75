#include "platform/posix/machine/event_log.h"

#include "core/editor/program.h"
#include "platform/posix/text/messages.h"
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
int lost_errno = 0;   // why the first lost line was lost
bool created = false; // this run made the file: a refused start removes it again
int lines_written = 0;
} // namespace

bool folder_of(const char *path, char *folder, size_t size) {
  const char *slash = strrchr(path, '/');
  size_t length = slash == nullptr ? 0 : slash == path ? 1 : static_cast<size_t>(slash - path);
  if (length >= size)
    return false;
  if (slash == nullptr)
    folder[length++] = '.';
  else
    memcpy(folder, path, length);
  folder[length] = 0;
  return true;
}

int folder_refuses_new_file(const char *path) {
  char folder[4096];
  if (!folder_of(path, folder, sizeof folder))
    return ENAMETOOLONG;
  struct stat st;
  if (stat(folder, &st) != 0)
    return errno;
  if (!S_ISDIR(st.st_mode))
    return ENOTDIR;
  return access(folder, W_OK | X_OK) != 0 ? errno : 0;
}

int open_event_log(const char *path, bool create) {
  log_path = path;
  // Without O_NONBLOCK, opening a FIFO waits until something reads it.
  const int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  log_fd = open(path, flags);
  // A missing log is made by this run alone (O_EXCL), so that a start
  // refused later can take it away again without touching another's file.
  if (log_fd < 0 && errno == ENOENT && create) {
    log_fd = open(path, flags | O_CREAT | O_EXCL, 0644);
    created = log_fd >= 0;
    // Made by another program in between: that one is the log.
    if (log_fd < 0 && errno == EEXIST)
      log_fd = open(path, flags);
  }
  if (log_fd < 0) {
    int err = errno;
    // A dry run creates no log, but foresees whether the real run could.
    if (!create && err == ENOENT) {
      err = folder_refuses_new_file(path);
      if (err == 0)
        return exit_normal;
    }
    struct stat st;
    if (err == ENXIO && stat(path, &st) == 0 && S_ISFIFO(st.st_mode))
      tell("cannot open log %s: it is a FIFO that nothing reads", shown_path(path));
    else
      tell("cannot open log %s: %s", shown_path(path), error_words(err));
    return exit_refused;
  }
  struct stat st;
  if (fstat(log_fd, &st) == 0 && S_ISBLK(st.st_mode)) {
    tell("log %s is a block device; its lines would be written over sectors", shown_path(path));
    return exit_refused;
  }
  // The descriptor stays non-blocking: a reader that stops never holds the
  // program up; the line is lost and reported at the end instead.
  return exit_normal;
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
  if (n == static_cast<ssize_t>(length)) {
    ++lines_written;
    return;
  }
  if (lost_lines++ == 0)
    lost_errno = n < 0 ? errno : ENOSPC;
}

void drop_unused_event_log() {
  if (!created || lines_written > 0 || lost_lines > 0)
    return;
  // Only the empty file this run made: the name must still lead to it.
  struct stat ours, named;
  if (fstat(log_fd, &ours) == 0 && lstat(log_path, &named) == 0 && ours.st_dev == named.st_dev &&
      ours.st_ino == named.st_ino && named.st_size == 0)
    unlink(log_path);
  created = false;
}

bool tell_lost_log_lines() {
  if (lost_lines == 0)
    return false;
  tell("%d line%s could not be written to the log %s: %s", lost_lines, lost_lines == 1 ? "" : "s",
       shown_path(log_path),
       lost_errno == EAGAIN ? "nothing read it in time" : error_words(lost_errno));
  return true;
}
