// --backup PREFIX: a disk's sector 0 as read at start, kept in a file of its
// own before anything is shown or changed, so that `dd conv=notrunc` can put
// it back. --backup DIR/ (a value ending in a slash): the same, in DIR, under
// a name of the disk and the time.
#pragma once

#include <stdint.h>

// Writes the 512 bytes at `sector` to a file that must not exist yet, mode
// 0600: PREFIX-0x80.bin or PREFIX-0x81.bin (by drive), or for DIR/
// DIR/zantype-0x8N-YYYYMMDDTHHMMSSZ.bin (the time in UTC at the run's first
// backup, the same for both disks), and when that name is taken (another
// run in the same second) DIR/zantype-0x8N-YYYYMMDDTHHMMSSZ-PID.bin. It is
// written and synced as NAME.incomplete-PID, then given its name without
// replacing one that appeared meanwhile, and the folder synced. The folder
// is opened at the first backup and every step goes through it. Returns 0,
// or the errno; nothing is left under the backup's name then.
int write_backup_errno(const char *prefix, uint8_t drive, const uint8_t *sector);

// Removes a backup this run made (a later one could not be made): only
// while its name in the folder of the start still leads to that file.
void remove_backup(uint8_t drive);

// The path of the drive's backup for the messages: the file made, or the
// name write_backup_errno or backup_refused_errno last tried.
const char *backup_path(const char *prefix, uint8_t drive);

// Why write_backup_errno would fail, found without creating anything: EEXIST for
// a file that is there (for DIR/, on both names), the folder's error when it
// is missing or takes no new file; 0 when nothing speaks against it.
int backup_refused_errno(const char *prefix, uint8_t drive);

// The drive (0x80 or 0x81) whose backup file `path` names, in the same
// folder under the same name (for DIR/, any name of the backups' form);
// 0 when it names neither.
uint8_t backup_named(const char *prefix, const char *path);
