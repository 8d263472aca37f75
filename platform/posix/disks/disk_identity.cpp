#include "platform/posix/disks/disk_identity.h"

#include "core/partitions/boot_sectors.h"
#include "platform/posix/disks/sector_zero.h"

#include "platform/services.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The sysfs file at `path` into `text` (`size` bytes), without its final
// newline: the number of bytes read, or -1 when there is no such file or it
// cannot be read.
ssize_t read_sysfs_path(const char *path, char *text, size_t size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return -1;
  const ssize_t n = read(fd, text, size - 1);
  close(fd);
  if (n < 0)
    return -1;
  text[n] = '\0';
  if (n > 0 && text[n - 1] == '\n')
    text[n - 1] = '\0';
  return n;
}

// The same for the sysfs file `name` of block device `dev`.
ssize_t read_sysfs_file(dev_t dev, const char *name, char *text, size_t size) {
  char path[96];
  snprintf(path, sizeof path, "/sys/dev/block/%u:%u/%s", major(dev), minor(dev), name);
  return read_sysfs_path(path, text, size);
}

// The one line of the sysfs file `name` of block device `dev`; false when
// there is no such file.
bool read_sysfs(dev_t dev, const char *name, char (&text)[64]) {
  return read_sysfs_file(dev, name, text, sizeof text) >= 0;
}

// Whether block device `dev` is a partition at all.
bool is_partition(dev_t dev) {
  char text[64];
  return read_sysfs(dev, "partition", text);
}

// What the loop driver knows of the file behind a bound loop device. A
// partition of a loop device answers the driver's calls for the whole
// device: it is no loop device.
bool loop_status(int fd, const struct stat &st, loop_info64 &info) {
  if (!S_ISBLK(st.st_mode) || major(st.st_rdev) != LOOP_MAJOR || is_partition(st.st_rdev))
    return false;
  return ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
}

// The path the loop driver gives for its backing file (the driver's own
// copy in lo_file_name is cut off at 64 characters).
bool backing_path(dev_t loop, char (&path)[PATH_MAX]) {
  return read_sysfs_file(loop, "loop/backing_file", path, sizeof path) > 0;
}

// Opens the node of block device `dev` read-only: /dev/block/M:m where
// udev made it, otherwise /dev/ and the name the kernel gives it.
int open_block_device(dev_t dev) {
  char name[PATH_MAX];
  snprintf(name, sizeof name, "/dev/block/%u:%u", major(dev), minor(dev));
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    char text[512];
    if (read_sysfs_file(dev, "uevent", text, sizeof text) < 0)
      return -1;
    const char *devname = strstr(text, "DEVNAME=");
    if (devname == nullptr)
      return -1;
    devname += 8;
    snprintf(name, sizeof name, "/dev/%.*s", static_cast<int>(strcspn(devname, "\n")), devname);
    fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != dev)) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// A loop device over a loop device serves what the inner one serves: the
// loop driver's status of the last bound loop device of the chain, that
// device's number, and where the outer device's sector 0 lies in what the
// last one serves (each device's offset into the one it serves, added up).
bool chain_end_status(int fd, const struct stat &st, loop_info64 &info, dev_t &loop,
                      uint64_t &offset) {
  if (!loop_status(fd, st, info))
    return false;
  loop = st.st_rdev;
  offset = info.lo_offset;
  // A chain cannot loop back on itself; the bound keeps a fault from
  // running on.
  for (int depth = 0; depth < 16 && info.lo_rdevice != 0 &&
                      major(static_cast<dev_t>(info.lo_rdevice)) == LOOP_MAJOR;
       ++depth) {
    const int inner = open_block_device(static_cast<dev_t>(info.lo_rdevice));
    if (inner < 0)
      break;
    struct stat inner_st;
    loop_info64 inner_info;
    // An unbound inner loop device is a block device like any other.
    const bool bound = fstat(inner, &inner_st) == 0 && loop_status(inner, inner_st, inner_info);
    close(inner);
    if (!bound)
      break;
    info = inner_info;
    loop = inner_st.st_rdev;
    offset += info.lo_offset;
  }
  return true;
}

// Whether block device `dev` is a partition that starts at its disk's
// sector 0 (sysfs: a partition has a `partition` file and its first sector
// in `start`; its folder lies in its disk's, whose `dev` holds "major:minor").
bool partition_at_disk_start(dev_t dev, dev_t &disk) {
  char text[64];
  unsigned disk_major, disk_minor;
  if (!read_sysfs(dev, "partition", text) || !read_sysfs(dev, "start", text) ||
      strcmp(text, "0") != 0 || !read_sysfs(dev, "../dev", text) ||
      sscanf(text, "%u:%u", &disk_major, &disk_minor) != 2)
    return false;
  disk = makedev(disk_major, disk_minor);
  return true;
}

// The identity of block device `dev` that no loop device serves through:
// its number, or, for a partition that starts at sector 0, its disk's
// identity (a loop device's file, when the disk is a loop device over one).
disk_identity block_device_identity(dev_t dev) {
  disk_identity id;
  id.what = disk_identity::kind::block_device;
  id.device = dev;
  dev_t disk;
  if (!partition_at_disk_start(dev, disk))
    return id;
  const int whole = open_block_device(disk);
  if (whole >= 0) {
    // The disk is no partition itself: this goes one step only.
    id = identity_of(whole);
    close(whole);
  } else {
    id.device = disk;
  }
  id.partition = dev;
  return id;
}

} // namespace

disk_identity identity_of(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0)
    return disk_identity{};
  return identity_of(fd, st);
}

disk_identity identity_of(int fd, const struct stat &st) {
  disk_identity id;
  loop_info64 info;
  dev_t loop;
  uint64_t offset;
  if (chain_end_status(fd, st, info, loop, offset)) {
    // The driver encodes device numbers as stat does. A backing file with a
    // device number is a block device (the driver takes nothing else).
    if (info.lo_rdevice != 0) {
      id = block_device_identity(static_cast<dev_t>(info.lo_rdevice));
    } else {
      id.what = disk_identity::kind::file;
      id.device = static_cast<dev_t>(info.lo_device);
      id.inode = static_cast<ino_t>(info.lo_inode);
    }
    id.offset += offset;
  } else if (S_ISREG(st.st_mode)) {
    id.what = disk_identity::kind::file;
    id.device = st.st_dev;
    id.inode = st.st_ino;
  } else if (S_ISBLK(st.st_mode)) {
    id = block_device_identity(st.st_rdev);
  }
  return id;
}

image_look look_at_image_path(const char *path, uint8_t *sector, int file_bytes) {
  image_look look;
  if (path == nullptr)
    return look;
  const opened_image image = open_image_path(path);
  if (image.disk.fd < 0) {
    look.refusal = image.refusal;
    return look;
  }
  look.identity = identity_of(image.disk.fd, image.disk.st);
  look.logical = logical_sector_of(image.disk, file_bytes);
  look.refusal = read_listed_sector_zero(image.disk, sector);
  look.size = size_of_open_disk(image.disk);
  close(image.disk.fd);
  return look;
}

bool same_identity(const disk_identity &a, const disk_identity &b) {
  return a.what != disk_identity::kind::other && a.what == b.what && a.device == b.device &&
         a.inode == b.inode;
}

bool shares_sector_zero(const disk_identity &a, const disk_identity &b) {
  // [a.offset, a.offset + 512) and [b.offset, b.offset + 512) overlap.
  return same_identity(a, b) && a.offset < b.offset + sector_size &&
         b.offset < a.offset + sector_size;
}

int open_backing_file(int fd, const struct stat &st) {
  loop_info64 info;
  // Not on the stack: a frame this large would take a page of it in every
  // start, for a path that only a loop device has.
  static char path[PATH_MAX];
  dev_t loop;
  uint64_t offset;
  if (!chain_end_status(fd, st, info, loop, offset) || !backing_path(loop, path))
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

bool is_bound_loop_device(int fd, const struct stat &st) {
  loop_info64 info;
  return loop_status(fd, st, info);
}

int open_loop_devices_sharing(const disk_identity &id, dev_t self, int *fds, int max) {
  DIR *devices = opendir("/sys/block");
  if (devices == nullptr)
    return 0;
  int count = 0;
  while (count < max) {
    const dirent *entry = readdir(devices);
    if (entry == nullptr)
      break;
    if (strncmp(entry->d_name, "loop", 4) != 0)
      continue;
    // Only a bound loop device has a loop/ folder in sysfs: an unbound one
    // serves nothing and is not opened at all.
    char path[96], text[64];
    snprintf(path, sizeof path, "/sys/block/%.40s/loop", entry->d_name);
    if (access(path, F_OK) != 0)
      continue;
    snprintf(path, sizeof path, "/sys/block/%.40s/dev", entry->d_name);
    unsigned dev_major, dev_minor;
    if (read_sysfs_path(path, text, sizeof text) < 0 ||
        sscanf(text, "%u:%u", &dev_major, &dev_minor) != 2 || makedev(dev_major, dev_minor) == self)
      continue;
    const int fd = open_block_device(makedev(dev_major, dev_minor));
    if (fd < 0)
      continue;
    if (shares_sector_zero(id, identity_of(fd)))
      fds[count++] = fd;
    else
      close(fd);
  }
  closedir(devices);
  return count;
}
