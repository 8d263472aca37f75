// Loaded into the program (LD_PRELOAD): every fsync sends the program
// SIGTERM, then does its work, as if the signal came in the middle of a
// sector write.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

extern "C" int fsync(int fd) {
  raise(SIGTERM);
  using fsync_fn = int (*)(int);
  static const fsync_fn real = reinterpret_cast<fsync_fn>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}
