// The image files or block devices that serve as BIOS hard disks 0x80 and
// 0x81. Only their first 512 bytes are ever read or written.
#pragma once

#include "core/editor/program.h"
#include "platform/posix/disks/disk_identity.h"
#include "platform/services.h"

#include <stdint.h>

// Opens HD0 and, when given, HD1 (nullptr: no second disk) for reading
// alone, never waiting for a FIFO's other end, and locks each one (a loop
// device together with its file when the two share sector 0) against other
// instances. A disk is opened for writing only when a write that changes a
// byte of it is due, once, and that descriptor is kept to the end of the
// run. A path that cannot be opened, or that is neither a file nor a block
// device (told from its stat, before any open), is no reason to refuse:
// the editor finds out through its disk calls. Every write is refused as a
// failed one when the path names another file by then or when another
// program changed sector 0 since this run last read or wrote it. Refuses
// (after telling on standard error) a start the program must not make:
// both names are one disk, or an image is in use. A lock that another
// program holds is waited for as set_lock_wait says; standard error names
// its holder after half a second of waiting.
exit_status open_disk_images(const char *hd0, const char *hd1);

// disk_transfer and guard_writes as a run makes them for real (the
// services of platform/services.h on the images; a rehearsal holds them
// instead, machine/rehearsal.h).
disk_status transfer_image(uint8_t op, uint8_t drive, uint8_t *image);
void guard_image_writes(bool on);

// How long open_disk_images waits for a lock another program holds, in
// milliseconds (0: not at all); 5000 unless set.
void set_lock_wait(uint32_t milliseconds);

// The logical sector of image files in bytes (--sector-size; 0 or unset:
// 512), set before open_disk_images. A block device has its own: a size set
// here that it contradicts makes open_disk_images refuse.
void set_image_sector_size(int bytes);

// Refuses two names of one disk (by the identity of disk_identity.h, a
// partition that starts at sector 0 being its disk): writing both would
// overwrite one disk's sector with the other's, after telling so on
// standard error.
exit_status keep_disks_apart(const char *const paths[2], const disk_identity ids[2]);

// The path of the image that is the same file or device as what fd has
// open, or nullptr.
const char *disk_image_same_as(int fd);

// Image d (0: HD0, 1: HD1) as opened: its path (nullptr when none was
// named) and its identity.
const char *disk_image_path(int d);
disk_identity disk_image_identity(int d);

// The size of image d as it is now, asked of the open image (not known
// when none is open).
disk_bytes disk_image_size(int d);

// Why image d is not used, as found at the start (disk_image.h): none, or
// the refusal of its open or of its first read of sector 0.
disk_refusal disk_image_refusal(int d);

// Sector 0 of image d read again through its open descriptor into `sector`
// (read_sector_zero): none, or why not (the start's refusal when it was
// never opened).
disk_refusal read_image_again(int d, uint8_t *sector);

// --backup PREFIX: each disk the editor will list has its sector 0 as read
// at start written to PREFIX-0x80.bin or PREFIX-0x81.bin, a new file, by
// make_backups before anything is shown or changed; without it every write
// is refused.
void set_backup_prefix(const char *prefix);

// Makes the backups, or refuses after telling on standard error which one
// could not be made (any made in this run are removed again).
exit_status make_backups();

// Removes the backups this run made: the start was refused after them.
void discard_backups();

// A dry run's look at the backups a real run would make: refused after
// telling on standard error, as make_backups would, which one would fail.
exit_status check_backups();

// --restore: writes `sector` (a backup) over sector 0 of `drive` (0x80 or
// 0x81) by the same one write as every other, through the same checks just
// before it (sector 0 read again and compared with what this run last read
// there, the path still naming the image), synced, and logged as "restore
// 0x80 ok", "restore 0x80 error" or "restore 0x80 refused: REASON". The
// disk's sector 0 must have been read by disk_transfer first. The outcome
// is the disk's latest write, as disk_written and disk_write_problem tell
// it.
disk_status disk_restore(uint8_t drive, const uint8_t *sector);

// Reads sector 0 of every disk read at the start once more: -1 when each
// holds what it held then, otherwise the disk (0 or 1) that changed. A disk
// that cannot be read now counts as unchanged: its write fails on its own.
int disk_changed_since_start();

// Why a write of disk d would fail for a reason known beforehand (no image,
// one that cannot be opened, a path that names another file now, and for a
// write that changes bytes a file or device that takes no write), asked
// without writing or opening for writing: nullptr when none is known, else
// the words.
const char *write_problem_foreseen(int d, bool changes_bytes);

// Whether the latest write of disk d was refused by the program itself
// (another program changed the disk, its path names another file): the
// disk no longer holds what this run's view of it is.
bool disk_write_refused(int d);

// Called at the end of a write-back in which the program refused a write
// itself: the keyed editor ends there (`end` does not return), since the
// disk no longer holds what its screen shows.
void end_at_refused_write(void (*end)());

// After a run: whether the latest write of disk d went through, and when a
// write was made and failed, why (nullptr otherwise).
bool disk_written(int d);
const char *disk_write_problem(int d);

// Tells on standard error, for each disk whose latest write the program
// refused itself, why. True when there was one.
bool tell_refused_writes();

// Why the latest write of disk d failed on its way to the disk: the errno
// of the open, write or fsync (0 when it was refused by the program itself,
// which tell_refused_writes tells, or did not fail).
int disk_write_errno(int d);
