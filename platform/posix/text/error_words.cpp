#include "platform/posix/text/error_words.h"

#include <errno.h>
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
