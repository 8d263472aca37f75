// The image files or block devices that serve as BIOS hard disks 0x80 and
// 0x81. Only their first 512 bytes are ever read or written.
#pragma once

// Opens HD0 and, when given, HD1 (nullptr: no second disk), read-write or,
// when that is refused, read-only, never waiting for a FIFO's other end, and
// locks each one (a loop device together with its file) against other
// instances. A path that cannot be opened, or that is neither a file nor a
// block device, is no reason to refuse: the editor finds out through its
// disk calls. Returns 0, or 2 after telling on standard error why the
// program must not start (both names are one disk, or an image is in use).
// read_only: the images are opened for reading alone (a dry run).
int open_disk_images(const char *hd0, const char *hd1, bool read_only = false);

// The path of the image that is the same file or device as what fd has
// open, or nullptr.
const char *disk_image_same_as(int fd);
