// Loaded into the program (LD_PRELOAD) by the tests, one behaviour chosen by
// ZANTYPE_STAND_IN:
//   write64   every write to standard output moves at most 64 bytes, as a
//             slow terminal or a pipe under pressure may;
//   noflock   flock fails with ENOLCK, as on a file system without locks;
//   fsync1    the first fsync fails with EIO, later ones go through;
//   reread    the second read of a descriptor fails with EIO, as a disk that
//             goes bad after the start: the read again before a write fails.
// Without it everything goes to the C library.
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool chosen(const char *name) {
  const char *which = getenv("ZANTYPE_STAND_IN");
  return which != nullptr && strcmp(which, name) == 0;
}

template <typename F> F next(const char *symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

} // namespace

extern "C" ssize_t write(int fd, const void *data, size_t count) {
  using write_fn = ssize_t (*)(int, const void *, size_t);
  static const write_fn real = next<write_fn>("write");
  if (fd == STDOUT_FILENO && count > 64 && chosen("write64"))
    count = 64;
  return real(fd, data, count);
}

extern "C" int flock(int fd, int operation) {
  using flock_fn = int (*)(int, int);
  static const flock_fn real = next<flock_fn>("flock");
  if (chosen("noflock")) {
    errno = ENOLCK;
    return -1;
  }
  return real(fd, operation);
}

extern "C" ssize_t pread(int fd, void *data, size_t count, off_t offset) {
  using pread_fn = ssize_t (*)(int, void *, size_t, off_t);
  static const pread_fn real = next<pread_fn>("pread");
  static int reads[64];
  if (chosen("reread") && fd >= 0 && fd < 64 && ++reads[fd] == 2) {
    errno = EIO;
    return -1;
  }
  return real(fd, data, count, offset);
}

extern "C" int fsync(int fd) {
  using fsync_fn = int (*)(int);
  static const fsync_fn real = next<fsync_fn>("fsync");
  static bool failed_once = false;
  if (chosen("fsync1") && !failed_once) {
    failed_once = true;
    errno = EIO;
    return -1;
  }
  return real(fd);
}
