#include "platform/posix/disk_identity.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// What the loop driver knows of the file behind a bound loop device.
bool loop_status(int fd, const struct stat &st, loop_info64 &info) {
  if (!S_ISBLK(st.st_mode) || major(st.st_rdev) != LOOP_MAJOR)
    return false;
  return ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
}

// The path the loop driver gives for its backing file (the driver's own
// copy in lo_file_name is cut off at 64 characters).
bool backing_path(dev_t loop, char (&path)[PATH_MAX]) {
  char name[64];
  snprintf(name, sizeof name, "/sys/dev/block/%u:%u/loop/backing_file", major(loop), minor(loop));
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const ssize_t n = read(fd, path, sizeof path - 1);
  close(fd);
  if (n <= 0)
    return false;
  path[n] = '\0';
  if (path[n - 1] == '\n')
    path[n - 1] = '\0';
  return true;
}

} // namespace

disk_identity identity_of(int fd) {
  disk_identity id;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0)
    return id;
  loop_info64 info;
  if (loop_status(fd, st, info)) {
    // The driver encodes device numbers as stat does. A backing file with a
    // device number is a block device (the driver takes nothing else).
    if (info.lo_rdevice != 0) {
      id.what = disk_identity::kind::block_device;
      id.device = static_cast<dev_t>(info.lo_rdevice);
    } else {
      id.what = disk_identity::kind::file;
      id.device = static_cast<dev_t>(info.lo_device);
      id.inode = static_cast<ino_t>(info.lo_inode);
    }
  } else if (S_ISREG(st.st_mode)) {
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

int open_backing_file(int fd) {
  struct stat st;
  loop_info64 info;
  char path[PATH_MAX];
  if (fstat(fd, &st) != 0 || !loop_status(fd, st, info) || !backing_path(st.st_rdev, path))
    return -1;
  // The path may name another file by now (renamed, deleted, replaced).
  const int backing = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat bst;
  if (backing >= 0 && fstat(backing, &bst) == 0 &&
      bst.st_dev == static_cast<dev_t>(info.lo_device) &&
      bst.st_ino == static_cast<ino_t>(info.lo_inode))
    return backing;
  if (backing >= 0)
    close(backing);
  return -1;
}
