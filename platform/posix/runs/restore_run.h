// zantype --restore PREFIX [--dry-run] [--json]: the sectors 0 that --backup
// saved put back on the disks, through the same guards as every write. A
// disk takes its backup only where the two differ in boot indicators and
// types alone (of the entries the backup's layout marker lists): anything
// else means another disk's backup or another program's change since it was
// made, and nothing is written. No unit driver is told, nothing restarts.
#pragma once

#include "core/editor/program.h"
#include "platform/posix/text/command_line.h"

// Runs the restore on the opened images. Returns exit_normal when done
// (also when every disk held its backup already); exit_refused before
// anything was written (why on standard error, no document);
// exit_write_failed when a write failed or was refused at the check just
// before it; exit_log_lost; exit_console_ended when standard output failed.
exit_status run_restore(const command_line &args);
