// zantype --set N=ROLE ... [--dry-run]: the changes typed into the editor's
// own dialogue, the screen not shown. A rehearsal on the sectors as read
// comes first and writes nothing; only when the dialogue took every answer
// does the real session follow (with --dry-run it never does).
#pragma once

#include "platform/posix/text/command_line.h"

// Runs the changes on the opened images and tells on standard output what
// changed. Returns the exit status: 0 applied; 2 refused (why on standard
// error; nothing written, nothing logged); 255 disk 0x80 unreadable or of
// an unknown type (one English line on standard error: the file, the
// reason, the device error); after the real session, what a keyed session
// ends with (3 a write failed, 4 a log line lost); otherwise 1 when
// standard output fails (said on standard error).
int run_set_changes(const command_line &args);
