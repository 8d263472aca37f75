// --backup PREFIX: a disk's sector 0 as read at start, kept in a file of its
// own before anything is shown or changed, so that `dd conv=notrunc` can put
// it back.
#pragma once

#include <stdint.h>

// Writes the 512 bytes at `sector` to PREFIX-0x80.bin or PREFIX-0x81.bin (by
// drive), a file that must not exist yet, mode 0600: written and synced as
// PREFIX-0x8N.bin.incomplete-PID, then given its name without replacing
// one that appeared meanwhile, and the folder synced. The folder is opened
// at the first backup and every step goes through it. Returns 0, or the
// errno; nothing is left under the backup's name then.
int write_backup(const char *prefix, uint8_t drive, const uint8_t *sector);

// Removes a backup this run made (a later one could not be made): only
// while its name in the folder of the start still leads to that file.
void remove_backup(const char *prefix, uint8_t drive);

// Why write_backup would fail, found without creating anything: EEXIST for a
// file that is there, the folder's error when it is missing or takes no new
// file; 0 when nothing speaks against it.
int backup_refused(const char *prefix, uint8_t drive);

// The drive (0x80 or 0x81) whose backup file `path` names, in the same
// folder under the same name; 0 when it names neither.
uint8_t backup_named(const char *prefix, const char *path);
