// Loaded into the glibc build of the program (LD_PRELOAD) by the tests, for
// a fault strace cannot make, one chosen by ZANTYPE_STAND_IN:
//   write64   every write to standard output moves at most 64 bytes, as a
//             slow terminal or a pipe under pressure may (strace can make a
//             write return 64 only without writing anything).
// Without it everything goes to the C library.
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool chosen(const char *name) {
  const char *which = getenv("ZANTYPE_STAND_IN");
  return which != nullptr && strcmp(which, name) == 0;
}

} // namespace

extern "C" ssize_t write(int fd, const void *data, size_t count) {
  using write_fn = ssize_t (*)(int, const void *, size_t);
  static const write_fn real = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
  if (fd == STDOUT_FILENO && count > 64 && chosen("write64"))
    count = 64;
  return real(fd, data, count);
}
