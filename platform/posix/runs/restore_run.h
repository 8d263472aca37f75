// zantype --restore PREFIX [--dry-run] [--json]: the sectors 0 that --backup
// saved put back on the disks, through the same guards as every write. A
// disk takes its backup only where the two differ in boot indicators and
// types alone (of the entries the backup's layout marker lists): anything
// else means another disk's backup or another program's change since it was
// made, and nothing is written. No unit driver is told, nothing restarts.
#pragma once

#include "platform/posix/text/command_line.h"

// The backups' names: for a PREFIX, PREFIX-0x80.bin and PREFIX-0x81.bin;
// for a value whose last part has the form of a folder's backup,
// zantype-0x8N-TIME.bin or zantype-0x8N-TIME-PID.bin, that file for its own
// disk and the same name with the other disk's number for the other. Into
// `name` (`size` bytes); false when it does not fit.
bool restore_backup_name(const char *value, uint8_t drive, char *name, int size);

// Runs the restore on the opened images. Returns the exit status: 0 done
// (also when every disk held its backup already); 2 refused before anything
// was written (why on standard error, no document); 3 a write failed or was
// refused at the check just before it; 4 a log line lost; 1 standard output
// failed.
int run_restore(const command_line &args);
