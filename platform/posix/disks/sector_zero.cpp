#include "platform/posix/disks/sector_zero.h"

#include "core/partitions/boot_sectors.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The largest logical block a direct transfer takes here; a device with
// larger blocks is read and written through its cache.
constexpr int largest_block = 4096;

// A direct transfer needs a buffer aligned to the logical block.
alignas(largest_block) uint8_t block[largest_block];

// A block device keeps a page cache of its own, which another program's
// write into the file behind a loop device, or through another device over
// the same disk (a second loop device, a partition), does not reach. A
// second descriptor on the same device with O_DIRECT reads and writes past
// that cache. Returns it and sets `block_size` to the device's logical
// block, or returns -1: no such descriptor here.
int open_direct(int fd, const struct stat &st, int flags, int &block_size) {
  int size = 0;
  if (ioctl(fd, BLKSSZGET, &size) != 0 || size < sector_size || size > largest_block ||
      size % sector_size != 0)
    return -1;
  // The same open device, never another one that took its path meanwhile.
  char name[40];
  snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  const int direct = open(name, flags | O_DIRECT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat direct_st;
  if (direct >= 0 && (fstat(direct, &direct_st) != 0 || !S_ISBLK(direct_st.st_mode) ||
                      direct_st.st_rdev != st.st_rdev)) {
    close(direct);
    return -1;
  }
  if (direct >= 0)
    fcntl(direct, F_SETFL, fcntl(direct, F_GETFL) & ~O_NONBLOCK);
  block_size = size;
  return direct;
}

// Reads the logical block at offset 0 whole into `block`: 0, the errno, or
// -1 when the device ends before it.
int read_block(int direct, int block_size) {
  ssize_t n;
  while ((n = pread(direct, block, static_cast<size_t>(block_size), 0)) < 0 && errno == EINTR) {
  }
  if (n < 0)
    return errno;
  return n < block_size ? -1 : 0;
}

// Where no direct descriptor can be had, a block device's cached pages are
// dropped before a read, so that the read goes to the disk (the first way
// needs privilege, the second drops only pages that nothing has mapped).
void drop_cached_pages(int fd) {
  (void)ioctl(fd, BLKFLSBUF, 0);
  (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
}

int read_through_cache(int fd, uint8_t *sector) {
  int got = 0;
  while (got < sector_size) {
    const ssize_t n = pread(fd, sector + got, static_cast<size_t>(sector_size - got), got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return -1;
    got += static_cast<int>(n);
  }
  return 0;
}

// The bytes that differ from `now`, from the first to the last of them, in
// one pwrite: a crash leaves the sector as it was or as it should become,
// never half of a ZAN move (the old active entry cleared, the new one not
// yet set). Between the two, the bytes of `now` go out as they were just
// read. A write the kernel cuts short goes on from where it stopped.
int write_through_cache_errno(int fd, const uint8_t *sector, const uint8_t *now) {
  int first = 0;
  while (first < sector_size && sector[first] == now[first])
    ++first;
  int end = sector_size;
  while (end > first && sector[end - 1] == now[end - 1])
    --end;
  int at = first;
  while (at < end) {
    const ssize_t n = pwrite(fd, sector + at, static_cast<size_t>(end - at), at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return ENOSPC;
    at += static_cast<int>(n);
  }
  return 0;
}

// A block device's cache may still hold sector 0 as it was before another
// program's change that a direct read saw: a write into that page would
// take the page's stale bytes to the disk with the changed ones. Its pages
// are dropped first (through the descriptor that reads), so that the write
// goes into the block as the disk holds it.
int write_into_cache_errno(const disk_handle &disk, int writing, const uint8_t *sector,
                           const uint8_t *now) {
  if (S_ISBLK(disk.st.st_mode))
    drop_cached_pages(disk.fd);
  return write_through_cache_errno(writing, sector, now);
}

// 0, the errno of a failed read, or -1 for an image shorter than a sector.
int read_sector_zero_raw(const disk_handle &disk, uint8_t *sector) {
  if (!S_ISBLK(disk.st.st_mode))
    return read_through_cache(disk.fd, sector);
  int block_size = 0;
  const int direct = open_direct(disk.fd, disk.st, O_RDONLY, block_size);
  int err = EINVAL;
  if (direct >= 0) {
    err = read_block(direct, block_size);
    close(direct);
  }
  // A device that takes no direct transfer after all says so here.
  if (err == EINVAL) {
    drop_cached_pages(disk.fd);
    return read_through_cache(disk.fd, sector);
  }
  if (err == 0)
    memcpy(sector, block, sector_size);
  return err;
}

} // namespace

disk_refusal read_sector_zero(const disk_handle &disk, uint8_t *sector) {
  disk_refusal r;
  const int err = read_sector_zero_raw(disk, sector);
  if (err > 0) {
    r.what = disk_refusal::kind::system_error;
    r.error = err;
  } else if (err < 0) {
    r.what = disk_refusal::kind::short_image;
  }
  return r;
}

int sync_to_disk_errno(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR)
      return errno;
  }
  return 0;
}

int open_sector_writer_errno(const disk_handle &disk, sector_writer &writer) {
  const int fd = disk.fd;
  const struct stat &st = disk.st;
  if (writer.fd >= 0)
    return 0;
  // A block device is written past its page cache, as it is read.
  if (S_ISBLK(st.st_mode)) {
    writer.fd = open_direct(fd, st, O_RDWR, writer.block_size);
    writer.direct = writer.fd >= 0;
    if (writer.direct)
      return 0;
  }
  // The same open file or device, never another one that took its path
  // meanwhile.
  char name[40];
  snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  const int writing = open(name, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (writing < 0)
    return errno;
  struct stat writing_st;
  if (fstat(writing, &writing_st) != 0 || !same_disk_file(st, writing_st)) {
    close(writing);
    return ESTALE;
  }
  fcntl(writing, F_SETFL, 0);
  writer.fd = writing;
  return 0;
}

int write_sector_zero_errno(sector_writer &writer, const disk_handle &disk, const uint8_t *sector,
                            const uint8_t *now) {
  if (!writer.direct)
    return write_into_cache_errno(disk, writer.fd, sector, now);
  // A direct write takes the whole block: it is read again at once, and
  // only the bytes this run changes go into it; the rest of sector 0 and of
  // a larger logical block is written as the disk holds it now.
  int err = read_block(writer.fd, writer.block_size);
  if (err == 0) {
    for (int i = 0; i < sector_size; ++i)
      if (sector[i] != now[i])
        block[i] = sector[i];
    ssize_t n;
    while ((n = pwrite(writer.fd, block, static_cast<size_t>(writer.block_size), 0)) < 0 &&
           errno == EINTR) {
    }
    err = n < 0 ? errno : n < writer.block_size ? ENOSPC : 0;
  }
  // A device that takes no direct transfer after all says so here: the same
  // descriptor goes on through the device's cache.
  if (err == EINVAL && fcntl(writer.fd, F_SETFL, 0) == 0) {
    writer.direct = false;
    return write_into_cache_errno(disk, writer.fd, sector, now);
  }
  return err;
}

namespace {

// Decides from stat alone whether path may be opened as a disk: 0 when it
// names a file or a block device, -1 when it names anything else (a FIFO, a
// terminal, a directory), otherwise the errno of the stat.
int image_path_refused(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0)
    return errno;
  return S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) ? 0 : -1;
}

// Without O_NONBLOCK, opening a FIFO waits for its other end, which may
// never come. openat rather than open: the C library's open follows an
// O_CLOEXEC open with a second call that sets the flag again (for kernels
// older than the flag), a system call of every start for nothing.
int open_without_waiting(const char *path) {
  return openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Only a file or a block device holds sectors. Anything else (a FIFO, a
// terminal, a socket) is a medium of unknown type, as a directory is.
bool holds_sectors(int fd, struct stat &st) {
  return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

} // namespace

opened_image open_image_path(const char *path) {
  opened_image image;
  disk_refusal &r = image.refusal;
  // Nothing is opened before it is known to hold sectors.
  const int refused = image_path_refused(path);
  if (refused != 0) {
    r.what = refused < 0 ? disk_refusal::kind::not_a_disk : disk_refusal::kind::system_error;
    r.error = refused > 0 ? refused : 0;
    return image;
  }
  const int fd = open_without_waiting(path);
  if (fd < 0) {
    r.what = disk_refusal::kind::system_error;
    r.error = errno;
    return image;
  }
  if (!holds_sectors(fd, image.disk.st)) {
    close(fd);
    image.disk.st = {};
    r.what = disk_refusal::kind::not_a_disk;
    return image;
  }
  image.disk.fd = fd;
  return image;
}

logical_sector logical_sector_of(const disk_handle &disk, int file_bytes) {
  logical_sector s;
  if (!S_ISBLK(disk.st.st_mode)) {
    s.bytes = file_bytes;
    return s;
  }
  int size = 0;
  s.reported = true;
  if (ioctl(disk.fd, BLKSSZGET, &size) == 0 && size >= 512 && size <= 65536 &&
      (size & (size - 1)) == 0)
    s.bytes = size;
  return s;
}

disk_bytes size_of_open_disk(const disk_handle &disk) {
  disk_bytes size;
  struct stat st;
  if (disk.fd < 0 || fstat(disk.fd, &st) != 0)
    return size;
  size.device = S_ISBLK(st.st_mode);
  if (size.device) {
    size.known = ioctl(disk.fd, BLKGETSIZE64, &size.bytes) == 0;
  } else {
    size.known = true;
    size.bytes = static_cast<uint64_t>(st.st_size);
  }
  return size;
}

disk_refusal read_listed_sector_zero(const disk_handle &disk, uint8_t *sector) {
  disk_refusal r = read_sector_zero(disk, sector);
  if (r.what == disk_refusal::kind::none && entries_for_marker(layout_marker(sector)) == 0) {
    r.what = disk_refusal::kind::unknown_marker;
    r.marker = layout_marker(sector);
  }
  return r;
}
