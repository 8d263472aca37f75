#include "platform/posix/event_log.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace {
int log_fd = -1;
}

bool open_event_log(const char *path) {
  log_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  return log_fd >= 0;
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
