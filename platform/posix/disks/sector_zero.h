// Sector 0 of an image, the only sector the hosted program reads or writes:
// the one way an image's path is opened and its sector 0 read and written,
// and what can be wrong with a disk found so.
#pragma once

#include <stdint.h>
#include <sys/stat.h>

// Why a disk found at a path is not used, or why its sector 0 could not be
// read: the outcome of open_image_path, read_sector_zero and
// read_listed_sector_zero, told in words by disk_refusal.h and as a PC disk
// call's failure by error_codes.h.
struct disk_refusal {
  enum class kind : uint8_t {
    none,           // the disk is listed
    system_error,   // open or read failed: `error` is the errno
    not_a_disk,     // neither a file nor a block device
    short_image,    // ends before its 512th byte
    unknown_marker, // `marker` is neither layout marker
  };
  kind what = kind::none;
  int error = 0;
  uint16_t marker = 0;
};

// An open image: its descriptor and that descriptor's fstat at the open
// (what a descriptor has open is a file or a device for as long as it is
// open, so the stat is made once).
struct disk_handle {
  int fd = -1;
  struct stat st = {};
};

// Reads the 512 bytes of sector 0 whole into `sector`, again after a short
// read, as the disk holds them now: a block device's sector is read past
// the device's page cache, which another program's write through another
// name of the disk does not reach. Returns none, system_error with the
// errno of a failed read, or short_image when the image ends before its
// 512th byte.
disk_refusal read_sector_zero(const disk_handle &disk, uint8_t *sector);

// The same, and unknown_marker (with the marker) when the sector read holds
// neither layout marker: whether a disk found at a path is listed.
disk_refusal read_listed_sector_zero(const disk_handle &disk, uint8_t *sector);

// Whether two stats are of the same disk as an image: the same block device
// (by its number, whatever node names it), or the same file (its file
// system and inode). `opened`: the image as it was opened.
inline bool same_disk_file(const struct stat &opened, const struct stat &other) {
  if (S_ISBLK(opened.st_mode))
    return S_ISBLK(other.st_mode) && other.st_rdev == opened.st_rdev;
  return other.st_dev == opened.st_dev && other.st_ino == opened.st_ino;
}

// The one descriptor that writes an image's sector 0, opened on what the
// image's read-only descriptor has open when the first write is due and
// kept to the end of the run: a disk that is never written is never opened
// for writing, and one that is written is closed after writing once (each
// such close makes udev probe the disk again).
struct sector_writer {
  int fd = -1;
  bool direct = false; // a block device written past its page cache
  int block_size = 0;  // its logical block, when direct
};

// Opens `writer` on what `disk` has open, checked to be that very file or
// device, unless it is open already: 0 or the errno.
int open_sector_writer_errno(const disk_handle &disk, sector_writer &writer);

// Writes the bytes of `sector` that differ from `now` (sector 0 as just read
// for the check before the write) over sector 0 in one write call, so that a
// crash leaves the sector whole, old or new. An image file takes the span
// from the first to the last differing byte; a block device's logical block
// is read again past its cache and written whole, with only the differing
// bytes put into it. `disk`: the image as opened to read. Returns 0 or the
// errno (ENOSPC when nothing more goes in); the caller syncs writer.fd.
int write_sector_zero_errno(sector_writer &writer, const disk_handle &disk, const uint8_t *sector,
                            const uint8_t *now);

// fsync(2), again after a signal: 0 or the errno.
int sync_to_disk_errno(int fd);

// An image as open_image_path found it: open (disk.fd >= 0), or why not.
struct opened_image {
  disk_handle disk;     // disk.fd still O_NONBLOCK
  disk_refusal refusal; // disk.fd < 0: system_error or not_a_disk
};

// Opens the image at `path` for reading alone, as a disk: nothing is opened
// before its stat shows a file or a block device, no open waits for a
// FIFO's other end or takes a controlling terminal, and what is open must
// hold sectors by its fstat too. (The one descriptor that writes is opened
// on the open image, by open_sector_writer_errno.)
opened_image open_image_path(const char *path);

// The logical sector of an open disk, which the sector counts of its
// partition entries count: its size in bytes, and whether a block device
// reported it (BLKSSZGET) or it is the size given for image files.
struct logical_sector {
  int bytes = 512;
  bool reported = false;
};

// The logical sector of what `disk` has open: a block device's own, 512
// where it reports none that is a power of two from 512 to 65536; an image
// file's is `file_bytes`.
logical_sector logical_sector_of(const disk_handle &disk, int file_bytes);

// Whether a size given for image files (0: none given) contradicts the one
// a block device reports for itself.
inline bool sector_size_contradicted(const logical_sector &s, int given_bytes) {
  return s.reported && given_bytes != 0 && s.bytes != given_bytes;
}

// The size of what `disk` has open, as it is now: st_size of a file (by a
// fresh fstat), BLKGETSIZE64 of a block device.
struct disk_bytes {
  bool known = false; // false: it could not be told
  bool device = false;
  uint64_t bytes = 0;
};
disk_bytes size_of_open_disk(const disk_handle &disk);
