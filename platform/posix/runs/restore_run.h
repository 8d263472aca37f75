// zantype --restore PREFIX [--dry-run] [--json]: the sectors 0 that --backup
// saved put back on the disks, through the same guards as every write. A
// disk takes its backup only where the two differ in boot indicators and
// types alone (of the entries the backup's layout marker lists): anything
// else means another disk's backup or another program's change since it was
// made, and nothing is written. No unit driver is told, nothing restarts.
#pragma once

#include "platform/posix/text/command_line.h"

// Runs the restore on the opened images. Returns the exit status: 0 done
// (also when every disk held its backup already); 2 refused before anything
// was written (why on standard error, no document); 3 a write failed or was
// refused at the check just before it; 4 a log line lost; 1 standard output
// failed.
int run_restore(const command_line &args);
