// The end of an editor session on the hosted program, after the terminal is
// restored: what standard error must still say, and the exit status.
#pragma once

#include "core/editor/program.h"

// Tells the restart line (or, after a failed leaving write, which disk was
// written and which was not, and that nothing restarted), every write the
// program refused itself, every lost log line and every write that failed
// on its way to the disk on standard error, and returns the editor's own
// status (exit_write_failed when a listed disk's latest write failed), or
// exit_log_lost in place of exit_normal when a log line was lost.
exit_status end_session(exit_status editor_status);

// From here on an end of the program that skips end_session (standard input
// ended within the dialogue) still tells the refused writes and the lost log
// lines on standard error; its status stays the one it ends with.
void watch_early_exit();
