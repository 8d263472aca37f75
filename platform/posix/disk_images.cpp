#include "platform/posix/disk_images.h"

#include "platform/posix/disk_identity.h"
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

struct disk_image {
  const char *path = nullptr; // nullptr: no image named for this drive
  int fd = -1;
  int open_errno = 0;   // why the image could not be opened at all
  bool no_disk = false; // opened, but neither a file nor a block device
  int write_errno = 0;  // nonzero: opened read-only, for this reason
  disk_identity identity;
  int backing_fd = -1; // a loop device's file, locked with it
};

disk_image images[2];

// Without O_NONBLOCK, opening a FIFO waits for its other end, which may
// never come.
int open_without_waiting(const char *path, int mode) {
  return open(path, mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

// Only a file or a block device holds sectors. Anything else (a FIFO, a
// terminal, a socket) is a medium of unknown type, as a directory is.
bool holds_sectors(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

void open_image(disk_image &image, const char *path) {
  image.path = path;
  if (path == nullptr)
    return;
  image.fd = open_without_waiting(path, O_RDWR);
  if (image.fd < 0) {
    const int err = errno;
    if (err != EACCES && err != EPERM && err != EROFS) {
      image.open_errno = err;
      return;
    }
    // A listing needs reading only: the write fails later, when one comes.
    image.fd = open_without_waiting(path, O_RDONLY);
    if (image.fd < 0) {
      image.open_errno = errno;
      return;
    }
    image.write_errno = err;
  }
  if (!holds_sectors(image.fd)) {
    close(image.fd);
    image.fd = -1;
    image.no_disk = true;
    return;
  }
  // Reads and writes of a disk wait until they are done.
  fcntl(image.fd, F_SETFL, fcntl(image.fd, F_GETFL) & ~O_NONBLOCK);
  image.identity = identity_of(image.fd);
  image.backing_fd = open_backing_file(image.fd);
}

// Another instance holding the lock would write the same sector from its own
// stale copy.
bool locked_elsewhere(int fd) {
  if (fd < 0)
    return false;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR)
      continue;
    // A file system without locks is no reason to refuse the disk.
    return errno == EWOULDBLOCK;
  }
  return false;
}

// A loop device is locked together with its file, so that an instance on
// the file and one on the loop device meet.
bool locked_elsewhere(const disk_image &image) {
  return locked_elsewhere(image.fd) || locked_elsewhere(image.backing_fd);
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
  if (image.no_disk)
    return fail(unknown_media_failure());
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
  if (image.no_disk)
    return fail(unknown_media_failure());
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
  if (same_identity(images[0].identity, images[1].identity)) {
    fprintf(stderr,
            "zantype: %s and %s are the same disk; writing both would overwrite one disk's "
            "sector with the other's\n",
            hd0, hd1);
    return 2;
  }
  for (const disk_image &image : images) {
    if (locked_elsewhere(image)) {
      // flock(1) and any other program can hold the same lock.
      fprintf(stderr,
              "zantype: %s is locked by another program (another zantype, or one that "
              "holds flock on it)\n",
              image.path);
      return 2;
    }
  }
  return 0;
}

const char *disk_image_same_as(int fd) {
  const disk_identity id = identity_of(fd);
  for (const disk_image &image : images) {
    if (same_identity(id, image.identity))
      return image.path;
  }
  return nullptr;
}

disk_status disk_transfer(uint8_t op, uint8_t drive, uint8_t *image) {
  if (drive != first_disk && drive != second_disk)
    return fail(no_image_failure());
  const disk_image &disk = images[drive & 1];
  if (op == op_read)
    return read_sector(disk, image);
  if (op != op_write) {
    // Unknown command (device error 3, extended error 22).
    set_extended_error(extended_error{22, 7, 4, 2});
    return disk_status{3, true};
  }
  // A signal that ends the program waits until the sector is on the disk.
  end_signals_blocker blocker;
  const disk_status status = write_sector(disk, image);
  note_sector_write(drive, status.ax == 0);
  log_event(status.ax == 0 ? (drive == first_disk ? "write 0x80 ok" : "write 0x81 ok")
                           : (drive == first_disk ? "write 0x80 error" : "write 0x81 error"));
  return status;
}
