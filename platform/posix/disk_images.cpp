#include "platform/posix/disk_images.h"

#include "platform/posix/error_codes.h"
#include "platform/posix/event_log.h"
#include "platform/posix/extended_error_state.h"
#include "platform/posix/restart_notice.h"
#include "platform/posix/terminal_mode.h"
#include "platform/services.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int sector_size = 512;

struct disk_image {
  const char *path = nullptr; // nullptr: no image named for this drive
  int fd = -1;
  int open_errno = 0;  // why the image could not be opened at all
  int write_errno = 0; // nonzero: opened read-only, for this reason
};

disk_image images[2];

void open_image(disk_image &image, const char *path) {
  image.path = path;
  if (path == nullptr)
    return;
  image.fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (image.fd >= 0)
    return;
  const int err = errno;
  if (err == EACCES || err == EPERM || err == EROFS) {
    // A listing needs reading only: the write fails later, when one comes.
    image.fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (image.fd >= 0) {
      image.write_errno = err;
      return;
    }
  }
  image.open_errno = errno;
}

bool same_disk(const disk_image &a, const disk_image &b) {
  struct stat sa, sb;
  if (a.fd < 0 || b.fd < 0 || fstat(a.fd, &sa) != 0 || fstat(b.fd, &sb) != 0)
    return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
    return true;
  // Two device nodes of one block device.
  return S_ISBLK(sa.st_mode) && S_ISBLK(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// Another instance holding the lock would write the same sector from its own
// stale copy.
bool locked_elsewhere(const disk_image &image) {
  if (image.fd < 0)
    return false;
  while (flock(image.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    // A file system without locks is no reason to refuse the disk.
    return errno == EWOULDBLOCK;
  }
  return false;
}

disk_status fail(const disk_failure &failure) {
  set_extended_error(failure.extended);
  return disk_status{failure.device_code, true};
}

disk_status succeed() {
  set_extended_error(extended_error{0, 0, 0, 0});
  return disk_status{0, false};
}

disk_status read_sector(const disk_image &image, uint8_t *sector) {
  if (image.path == nullptr)
    return fail(no_image_failure());
  if (image.fd < 0)
    return fail(failure_from_errno(image.open_errno, transfer_kind::read));
  uint8_t buffer[sector_size];
  int got = 0;
  while (got < sector_size) {
    const ssize_t n = pread(image.fd, buffer + got, sector_size - got, got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return fail(failure_from_errno(errno, transfer_kind::read));
    if (n == 0)
      return fail(short_image_failure());
    got += static_cast<int>(n);
  }
  memcpy(sector, buffer, sector_size);
  return succeed();
}

disk_status write_sector(const disk_image &image, const uint8_t *sector) {
  if (image.path == nullptr)
    return fail(no_image_failure());
  if (image.fd < 0)
    return fail(failure_from_errno(image.open_errno, transfer_kind::write));
  if (image.write_errno != 0)
    return fail(failure_from_errno(image.write_errno, transfer_kind::write));
  int put = 0;
  while (put < sector_size) {
    const ssize_t n = pwrite(image.fd, sector + put, sector_size - put, put);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return fail(failure_from_errno(errno, transfer_kind::write));
    if (n == 0)
      return fail(failure_from_errno(ENOSPC, transfer_kind::write));
    put += static_cast<int>(n);
  }
  // The editor goes on as if the sector were on the disk: make it so.
  while (fsync(image.fd) != 0) {
    if (errno != EINTR)
      return fail(failure_from_errno(errno, transfer_kind::write));
  }
  return succeed();
}

} // namespace

int open_disk_images(const char *hd0, const char *hd1) {
  open_image(images[0], hd0);
  open_image(images[1], hd1);
  if (same_disk(images[0], images[1])) {
    fprintf(stderr,
            "zantype: %s and %s are the same disk; writing both would overwrite one disk's "
            "sector with the other's\n",
            hd0, hd1);
    return 2;
  }
  for (const disk_image &image : images) {
    if (locked_elsewhere(image)) {
      fprintf(stderr, "zantype: %s is in use by another running zantype\n", image.path);
      return 2;
    }
  }
  return 0;
}

disk_status disk_transfer(uint8_t op, uint8_t drive, uint8_t *image) {
  if (drive != 0x80 && drive != 0x81)
    return fail(no_image_failure());
  const disk_image &disk = images[drive & 1];
  if (op == 2)
    return read_sector(disk, image);
  if (op != 3) {
    // Unknown command (device error 3, extended error 22).
    set_extended_error(extended_error{22, 7, 4, 2});
    return disk_status{3, true};
  }
  // A signal that ends the program waits until the sector is on the disk.
  end_signals_blocker blocker;
  const disk_status status = write_sector(disk, image);
  note_sector_write(drive, status.ax == 0);
  log_event(status.ax == 0 ? (drive == 0x80 ? "write 0x80 ok" : "write 0x81 ok")
                           : (drive == 0x80 ? "write 0x80 error" : "write 0x81 error"));
  return status;
}
