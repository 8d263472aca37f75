// Opening the images at the start: each path once, its lock, the first
// read of sector 0 that everything after starts from.
#include "platform/posix/disks/disk_images.h"

#include "core/editor/program.h"
#include "platform/posix/disks/disk_identity.h"
#include "platform/posix/disks/disk_image.h"
#include "platform/posix/disks/disk_locks.h"
#include "platform/posix/disks/disk_refusal.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

disk_image run_images[2];
const char *backup_prefix = nullptr;
int image_sector_bytes = 0;
// Another tool (udev after a change of a disk, a partitioning tool
// finishing) holds a lock for a moment.
uint32_t lock_wait_ms = 5000;

int writability_errno(const disk_image &image) {
  // An immutable file gives EPERM, a read-only mount EROFS.
  if (access(image.file.path, W_OK) != 0)
    return errno;
  int read_only = 0;
  if (S_ISBLK(image.file.disk.st.st_mode) && ioctl(image.file.disk.fd, BLKROGET, &read_only) == 0 &&
      read_only != 0)
    return EROFS;
  return 0;
}

namespace {

// Each image is opened for reading alone: udev probes a disk again each time
// a descriptor opened for writing on it is closed, and a run that changes
// nothing of a disk must not make it do so.
void open_image(disk_image &image, const char *path) {
  image.file.path = path;
  if (path == nullptr)
    return;
  const opened_image opened = open_image_path(path);
  image.file.disk = opened.disk;
  image.file.reason = opened.refusal;
  if (image.file.disk.fd < 0)
    return;
  // Reads and writes of a disk wait until they are done. O_NONBLOCK is the
  // only status flag the open set, so clearing them all clears it alone.
  fcntl(image.file.disk.fd, F_SETFL, 0);
  image.file.write_errno = writability_errno(image);
  const disk_handle &disk = image.file.disk;
  image.file.identity = identity_of(disk.fd, disk.st);
  image.file.logical = logical_sector_of(disk, image_sector_bytes != 0 ? image_sector_bytes : 512);
  if (!is_bound_loop_device(disk.fd, disk.st))
    return;
  // A loop device whose offset puts its sector 0 elsewhere in the file is
  // a disk of its own: an instance on the file does not hold it.
  if (image.file.identity.offset < sector_size)
    image.file.backing_fd = open_backing_file(disk.fd, disk.st);
  image.file.sharing_count =
      open_loop_devices_sharing(image.file.identity, disk.st.st_rdev, image.file.sharing_fds,
                                sizeof image.file.sharing_fds / sizeof image.file.sharing_fds[0]);
}

// Sector 0 as the image holds it at the start, read once for the backup and
// the editor's first read alike; its reason, when it cannot be used, is the
// image's from then on.
void read_at_start(disk_image &image) {
  if (image.file.disk.fd < 0)
    return;
  image.file.reason = read_listed_sector_zero(image.file.disk, image.sector.at_start);
}

} // namespace

exit_status keep_disks_apart(const char *const paths[2], const disk_identity ids[2]) {
  if (!shares_sector_zero(ids[0], ids[1]))
    return exit_normal;
  // A partition that starts at sector 0 is the disk under another number.
  const char *partition[2];
  for (int d = 0; d < 2; ++d) {
    const bool is_partition = ids[d].partition != 0 && ids[d].partition != ids[1 - d].partition;
    partition[d] = is_partition ? shown_path(paths[d]) : nullptr;
  }
  const char *const note = " is a partition that starts at the disk's sector 0)";
  tell("%s and %s are the same disk%s%s%s%s%s%s; writing both would overwrite one disk's sector "
       "with the other's",
       shown_path(paths[0]), shown_path(paths[1]), partition[0] != nullptr ? " (" : "",
       partition[0] != nullptr ? partition[0] : "", partition[0] != nullptr ? note : "",
       partition[1] != nullptr ? " (" : "", partition[1] != nullptr ? partition[1] : "",
       partition[1] != nullptr ? note : "");
  return exit_refused;
}

exit_status open_disk_images(const char *hd0, const char *hd1) {
  open_image(run_images[0], hd0);
  open_image(run_images[1], hd1);
  const char *const paths[2] = {hd0, hd1};
  const disk_identity ids[2] = {run_images[0].file.identity, run_images[1].file.identity};
  if (const exit_status refused = keep_disks_apart(paths, ids))
    return refused;
  for (const disk_image &image : run_images) {
    if (image.file.disk.fd >= 0 &&
        sector_size_contradicted(image.file.logical, image_sector_bytes)) {
      tell_sector_size_contradicted(image.file.path, image.file.logical, image_sector_bytes);
      return exit_refused;
    }
  }
  if (const disk_image *held = wait_for_locks()) {
    tell_still_locked(*held);
    return exit_refused;
  }
  // Locked: what is read now is what the session starts from.
  for (disk_image &image : run_images)
    read_at_start(image);
  return exit_normal;
}

void set_lock_wait(uint32_t milliseconds) { lock_wait_ms = milliseconds; }

void set_image_sector_size(int bytes) { image_sector_bytes = bytes; }

const char *disk_image_path(int d) { return run_images[d].file.path; }

disk_identity disk_image_identity(int d) { return run_images[d].file.identity; }

disk_bytes disk_image_size(int d) { return size_of_open_disk(run_images[d].file.disk); }

disk_refusal disk_image_refusal(int d) { return run_images[d].file.reason; }

disk_refusal read_image_again(int d, uint8_t *sector) {
  const disk_image &image = run_images[d];
  if (image.file.disk.fd < 0)
    return image.file.reason;
  return read_sector_zero(image.file.disk, sector);
}

const char *disk_image_same_as(int fd) {
  const disk_identity id = identity_of(fd);
  for (const disk_image &image : run_images) {
    if (same_identity(id, image.file.identity))
      return image.file.path;
  }
  return nullptr;
}

void set_backup_prefix(const char *prefix) { backup_prefix = prefix; }
