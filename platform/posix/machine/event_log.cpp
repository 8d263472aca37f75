#include "platform/posix/machine/event_log.h"

#include "core/editor/program.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {
int log_fd = -1;
const char *log_path = nullptr;
// The log was missing at the start: it is made when its first line is due,
// so that a start refused before any line leaves no file to take back.
bool log_due = false;
int lost_lines = 0;
int lost_errno = 0; // why the first lost line was lost

// Without O_NONBLOCK, opening a FIFO waits until something reads it.
constexpr int log_flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Makes the missing log: a new file of this run (O_EXCL follows no link),
// or the one another instance made in between. -1 and errno otherwise.
int create_log() {
  int fd = open(log_path, log_flags | O_CREAT | O_EXCL, 0644);
  if (fd < 0 && errno == EEXIST)
    fd = open(log_path, log_flags);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISBLK(st.st_mode)) {
    close(fd);
    errno = ENOTSUP;
    return -1;
  }
  return fd;
}

// Why a missing log could not be made at its first line, told at the start:
// a symbolic link whose target is missing (the link is not followed to make
// a file wherever it leads), a folder that takes no new file. True when
// told.
bool tell_log_not_made(const char *path) {
  struct stat st;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
    char target[4096];
    const ssize_t n = readlink(path, target, sizeof target - 1);
    target[n > 0 ? n : 0] = 0;
    tell("cannot open log %s: it is a symbolic link to %s, which does not exist", shown_path(path),
         shown_path(target));
    return true;
  }
  if (const int err = folder_refuses_new_file_errno(path)) {
    tell("cannot open log %s: %s", shown_path(path), error_words(err));
    return true;
  }
  return false;
}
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

int folder_refuses_new_file_errno(const char *path) {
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

exit_status open_event_log(const char *path) {
  log_path = path;
  log_fd = open(path, log_flags);
  if (log_fd < 0) {
    const int err = errno;
    if (err == ENOENT) {
      if (tell_log_not_made(path))
        return exit_refused;
      log_due = true;
      return exit_normal;
    }
    struct stat st;
    const bool there = stat(path, &st) == 0;
    if (err == ENXIO && there && S_ISFIFO(st.st_mode))
      tell("cannot open log %s: it is a FIFO that nothing reads", shown_path(path));
    else if (err == ENXIO && there && S_ISSOCK(st.st_mode))
      tell("cannot open log %s: it is a socket, which takes no lines written to it as a file",
           shown_path(path));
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

size_t time_stamp(char *text, size_t size, bool extended) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm utc{};
  if (gmtime_r(&now.tv_sec, &utc) == nullptr)
    utc = tm{};
  const char *format = extended ? "%04d-%02d-%02dT%02d:%02d:%02dZ" : "%04d%02d%02dT%02d%02d%02dZ";
  const int n = snprintf(text, size, format, utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                         utc.tm_hour, utc.tm_min, utc.tm_sec);
  if (n < 0)
    return 0;
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}

int event_log_descriptor() { return log_fd; }

const char *event_log_path() { return log_path; }

void log_event(const char *line) {
  if (log_fd < 0 && log_due) {
    log_fd = create_log();
    if (log_fd < 0) {
      if (lost_lines++ == 0)
        lost_errno = errno;
      return;
    }
    log_due = false;
  }
  if (log_fd < 0)
    return;
  // Each line starts with the time in UTC and the process id, so that the
  // lines of runs that share the log are told apart: two runs at once never
  // share a process id, and one that ends and another that starts within
  // the same second get the same id only when the pids went all the way
  // round in between.
  char buffer[160];
  size_t length = time_stamp(buffer, sizeof buffer, true);
  const int pid = snprintf(buffer + length, sizeof buffer - length, " %d ", getpid());
  length += static_cast<size_t>(pid);
  size_t event = strlen(line);
  if (event > sizeof buffer - 1 - length)
    event = sizeof buffer - 1 - length;
  memcpy(buffer + length, line, event);
  length += event;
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

bool tell_lost_log_lines() {
  if (lost_lines == 0)
    return false;
  tell("%d line%s could not be written to the log %s: %s", lost_lines, lost_lines == 1 ? "" : "s",
       shown_path(log_path),
       lost_errno == EAGAIN ? "nothing read it in time" : error_words(lost_errno));
  return true;
}
