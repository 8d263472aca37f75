#include "platform/posix/disk_identity.h"

#include <sys/stat.h>

disk_identity identity_of(int fd) {
  disk_identity id;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0)
    return id;
  if (S_ISREG(st.st_mode)) {
    id.what = disk_identity::kind::file;
    id.device = st.st_dev;
    id.inode = st.st_ino;
  } else if (S_ISBLK(st.st_mode)) {
    id.what = disk_identity::kind::block_device;
    id.device = st.st_rdev;
  }
  return id;
}

bool same_identity(const disk_identity &a, const disk_identity &b) {
  return a.what != disk_identity::kind::other && a.what == b.what && a.device == b.device &&
         a.inode == b.inode;
}
