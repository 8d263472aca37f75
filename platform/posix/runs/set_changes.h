// zantype --set N=ROLE ... [--dry-run]: the changes typed into the editor's
// own dialogue, the screen not shown. A rehearsal on the sectors as read
// comes first and writes nothing; only when the dialogue took every answer
// does the real session follow (with --dry-run it never does).
#pragma once

#include "core/editor/program.h"
#include "platform/posix/text/command_line.h"

// Runs the changes on the opened images and tells on standard output what
// changed. Returns exit_normal when applied; exit_refused (why on standard
// error; nothing written, nothing logged); exit_first_disk_unusable for
// disk 0x80 unreadable or of an unknown type (one English line on standard
// error: the file, the reason, the device error); after the real session,
// what a keyed session ends with (exit_write_failed, exit_log_lost);
// otherwise exit_console_ended when standard output fails (said on
// standard error).
exit_status run_set_changes(const command_line &args);
