// What must never be one of the disks: standard input, output or error,
// and the log. Each check refuses the start before anything is read.
#pragma once

#include "core/editor/program.h"
#include "platform/posix/disks/disk_identity.h"

// Refuses a standard input, output or error that is one of the disks (by
// the identity of disk_identity.h): the screen would be written over sector
// 0, or the image read as keys: exit_refused after telling so on standard
// error (nothing when standard error is the disk). paths[d] nullptr: no
// disk d. reads_keys false: standard input is never read (--list, --set),
// so it may be a disk.
exit_status keep_standard_streams_off(const char *const paths[2], const disk_identity ids[2],
                                      bool reads_keys);

// The same for the images as opened (disk_images.h).
exit_status keep_standard_streams_off_images(bool reads_keys);

// Refuses a log that is one of the disk images (its lines would be written
// into the disk), or that starts with a boot sector of a known layout (a
// disk image named where the log's value was left out), after telling so on
// standard error. Called once the images are open.
exit_status keep_log_off_disks();

// Refuses a log named as one of the backups of --backup PREFIX (the same
// name in the same folder, there or not): its lines would be written into
// the backup, or the backup could not be made. Either may be nullptr.
// Told on standard error when refused.
exit_status keep_log_off_backups(const char *log_path, const char *backup_prefix);
