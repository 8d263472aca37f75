// Loaded into the program (LD_PRELOAD) by the failed-fsync test: every
// fsync fails as on a disk that cannot write, though the write before it
// went through.
#include <errno.h>

extern "C" int fsync(int) {
  errno = EIO;
  return -1;
}
