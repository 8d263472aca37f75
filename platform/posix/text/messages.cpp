#include "platform/posix/text/messages.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Only those whose wording differs between C libraries; the rest (ENOENT
// "No such file or directory", EACCES "Permission denied", EROFS, ENOSPC,
// ENOLCK, ...) read the same everywhere.
const struct {
  int err;
  const char *words;
} own_words[] = {
    {EIO, "Input/output error"},
    {ENOMEM, "Cannot allocate memory"},
    {EBUSY, "Device or resource busy"},
    {EXDEV, "Invalid cross-device link"},
    {EMFILE, "Too many open files"},
    {ENOTTY, "Inappropriate ioctl for device"},
    {ESPIPE, "Illegal seek"},
    {EDEADLK, "Resource deadlock avoided"},
    {ENAMETOOLONG, "File name too long"},
    {ELOOP, "Too many levels of symbolic links"},
    {ETIME, "Timer expired"},
    {EOVERFLOW, "Value too large for defined data type"},
    {EOPNOTSUPP, "Operation not supported"},
    {ETIMEDOUT, "Connection timed out"},
    {EUCLEAN, "Structure needs cleaning"},
    {EDQUOT, "Disk quota exceeded"},
    {EHWPOISON, "Memory page has hardware error"},
};

} // namespace

const char *error_words(int err) {
  for (const auto &e : own_words)
    if (e.err == err)
      return e.words;
  return strerror(err);
}

void tell(const char *format, ...) {
  // One write for the whole line where it fits, so that no other output
  // lands inside it; four shown paths and their words fit.
  static char line[4 * 4 * 4096 + 1024];
  constexpr int name_length = 9;
  memcpy(line, "zantype: ", name_length);
  va_list list, again;
  va_start(list, format);
  va_copy(again, list);
  const int length = vsnprintf(line + name_length, sizeof line - name_length, format, list);
  va_end(list);
  if (length >= 0 && length + name_length + 1 < static_cast<int>(sizeof line)) {
    line[name_length + length] = '\n';
    fwrite(line, 1, static_cast<size_t>(name_length + length + 1), stderr);
  } else {
    fputs("zantype: ", stderr);
    vfprintf(stderr, format, again);
    fputc('\n', stderr);
  }
  va_end(again);
}

bool standard_output_written() {
  // A flush that fails leaves its errno; one with nothing left to write
  // after an earlier failed write leaves that write's errno.
  const bool flushed = fflush(stdout) == 0;
  const int err = errno;
  if (flushed && !ferror(stdout))
    return true;
  tell("standard output: %s", err != 0 ? error_words(err) : "write error");
  return false;
}
