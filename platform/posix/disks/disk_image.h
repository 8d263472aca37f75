// One image of this run and what the run knows of it, shared by the files of
// this folder that open it (disk_images.cpp), wait for its lock
// (disk_locks.cpp), serve the editor's disk calls on it (disk_service.cpp),
// check it before a write (write_checks.cpp) and back it up
// (sector_backup.cpp). Private to platform/posix/disks: the rest of the
// program asks disk_images.h.
#pragma once

#include "platform/posix/disks/disk_identity.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/services.h"

#include <stdint.h>

// Why a write was refused before it went out.
enum class write_refusal { none, replaced, changed, no_backup };

struct refusal_words {
  const char *logged; // after "write 0x8N refused: " in the log
  const char *told;   // after "was not written: " on standard error
};

const refusal_words &words_of(write_refusal r);

struct disk_image {
  // The file or block device as opened at the start.
  struct {
    const char *path = nullptr; // nullptr: no image named for this drive
    disk_handle disk;           // opened for reading alone: a file or a block device
    // Why the image cannot be used as it was found: at the open (disk.fd
    // -1: system_error or not_a_disk), else at the first read of sector 0
    // (system_error, short_image, unknown_marker), else none.
    disk_refusal reason;
    int write_errno = 0; // nonzero: it takes no write, for this reason
    // Opened when the first write that changes a byte is due, and kept.
    sector_writer writer;
    disk_identity identity;
    // A loop device's file, locked with it when the two share sector 0.
    int backing_fd = -1;
    // The other loop devices whose sector 0 shares bytes with the image's,
    // looked at for another program's lock but never held: each may share
    // bytes with a disk that shares none with this one.
    int sharing_fds[8];
    int sharing_count = 0;
    logical_sector logical; // what its entries' sector counts count
  } file;
  // Sector 0 as this run has seen it.
  struct {
    // As read at the start, before anything else: the editor's first read,
    // the backup and what a --set rehearsal ran on.
    uint8_t at_start[sector_size];
    bool start_given = false; // the editor's first read has taken it
    bool backed_up = false;
    // As this run last read or wrote it: another program's change since
    // then must not be written over. After a failed write the disk may hold
    // either that or what was being written.
    uint8_t known[sector_size];
    bool known_valid = false;
    uint8_t attempted[sector_size];
    bool attempted_valid = false;
  } sector;
  // The latest write of the run.
  struct {
    bool made = false;                           // a write was made (or refused)
    bool ok = false;                             // and it went through
    write_refusal refusal = write_refusal::none; // why it was refused
    int failed_errno = 0;                        // why it failed on its way, or 0
  } last_write;
};

// HD0 and HD1 (disk_images.cpp).
extern disk_image run_images[2];

// --backup's PREFIX (nullptr: no backups), --sector-size's bytes (0: not
// given, 512) and --lock-wait's milliseconds, as disk_images.h sets them.
extern const char *backup_prefix;
extern int image_sector_bytes;
extern uint32_t lock_wait_ms;

// Whether sector 0 was read whole at the start: what the backup holds and
// the start is compared with.
inline bool read_whole_at_start(const disk_image &image) {
  return image.file.disk.fd >= 0 && (image.file.reason.what == disk_refusal::kind::none ||
                                     image.file.reason.what == disk_refusal::kind::unknown_marker);
}

// Whether the editor lists the image: sector 0 read whole at the start,
// with a layout marker it knows.
inline bool listed_at_start(const disk_image &image) {
  return image.file.disk.fd >= 0 && image.file.reason.what == disk_refusal::kind::none;
}

// Whether the open image takes a write, asked without writing or opening
// for writing: 0 or the errno (disk_images.cpp).
int writability_errno(const disk_image &image);

// Whether the path still names the very file or device that is open
// (write_checks.cpp).
bool path_names_open_image(const disk_image &image);

// What the look at sector 0 just before a write found (write_checks.cpp).
struct write_check {
  write_refusal refusal = write_refusal::none; // why the write must not go out
  int read_errno = 0;         // sector 0 could not be read again: the write fails so
  bool already_there = false; // the sector holds the bytes already: no write is due
  uint8_t now[sector_size];   // sector 0 as read again for the check
};

// Sector 0 read again just before a write of `sector`, and whether and why
// the write must not go out (write_checks.cpp): see there.
write_check check_before_write(disk_image &image, const uint8_t *sector);
