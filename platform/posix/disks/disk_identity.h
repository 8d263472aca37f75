// What makes two names one disk, so that no disk is named twice and two
// instances never hold one disk each under another name.
#pragma once

#include "platform/posix/disks/sector_zero.h"

#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

struct disk_identity {
  enum class kind { other, file, block_device };
  kind what = kind::other;
  dev_t device = 0; // file: its file system's device; block device: its own number
  ino_t inode = 0;  // file only
  // Reached through a partition that starts at the disk's sector 0: the
  // partition's own device number (it names no other part of the identity).
  dev_t partition = 0;
  // Where this name's sector 0 lies in that file or device, in bytes: a
  // loop device's offset, added up along a chain of loop devices; 0 for
  // anything else.
  uint64_t offset = 0;
};

// The identity of what fd has open: a file by its device and inode (so that
// hard and symbolic links are the same file), a block device by its device
// number (so that two nodes of one device are the same). A loop device is
// the file or block device it serves, as its driver reports it, through a
// loop device over a loop device to the end of the chain (an unbound one is
// a block device like any other). A partition that starts at its disk's
// sector 0 shares that sector with the disk: it is the disk. Anything else
// has no identity and is never the same as anything.
disk_identity identity_of(int fd);
// The same, from the fstat `st` of fd already made.
disk_identity identity_of(int fd, const struct stat &st);

// Whether the two are names of one file or device, wherever in it their
// sector 0 lies: a stream or a log written there would go into a disk.
bool same_identity(const disk_identity &a, const disk_identity &b);

// Whether the two names share bytes of sector 0: one file or device, and
// the 512 bytes from each one's offset overlap. A loop device whose offset
// puts its sector 0 elsewhere in the file is a disk of its own.
bool shares_sector_zero(const disk_identity &a, const disk_identity &b);

// What one read-only open of the image at `path` tells (look_at_image_path).
struct image_look {
  // A path that cannot be opened, or whose stat shows anything but a file
  // or a block device, has no identity.
  disk_identity identity;
  // none, or why sector 0 is not used: the open's refusal, the read's, or
  // a layout marker of neither layout (as read_listed_sector_zero gives it).
  disk_refusal refusal;
  logical_sector logical; // left at 512 when nothing was opened
  disk_bytes size;        // not known when nothing was opened
};

// Opens the image at `path` (nullptr: none) once, for reading alone and by
// open_image_path, and closes it again after taking its identity, its
// logical sector (image files: `file_bytes`), its sector 0 into `sector`
// (512 bytes) and its size: what --list needs of a disk, from one open.
image_look look_at_image_path(const char *path, uint8_t *sector, int file_bytes);

// For a loop device: the file it serves, opened read-only so that it can be
// locked, when its path can be found out and still names that very file.
// Otherwise, and for anything but a loop device, -1. `st`: fd's fstat.
int open_backing_file(int fd, const struct stat &st);

// Whether what fd has open (`st`: its fstat) is a bound loop device.
bool is_bound_loop_device(int fd, const struct stat &st);

// Every other bound loop device whose sector 0 shares bytes with that of
// `id` (shares_sector_zero), opened read-only into `fds`, at most `max` of
// them, so that it can be locked: their count. `self`: the device number
// of the loop device `id` is of, which is left out.
int open_loop_devices_sharing(const disk_identity &id, dev_t self, int *fds, int max);
