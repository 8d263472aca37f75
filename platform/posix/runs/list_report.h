// zantype --list [--json] [--unit LETTER] HD0 [HD1]: the partitions of both
// disks once, as the editor would list them, for a person or a script.
#pragma once

#include "core/editor/program.h"
#include "platform/posix/text/command_line.h"

// Reads the first sector of each image through a read-only descriptor and
// prints the listing on standard output: plain text, or one JSON document
// with args.json. Nothing is written to an image and nothing is logged.
// Returns exit_normal; exit_first_disk_unusable when disk 0x80 cannot be
// read or is not recognised (the editor's text for it and an English line
// with the file and the reason go to standard error); exit_console_ended
// when standard output fails. A
// named disk 0x81 that is left out is told on standard error and, in the
// JSON document, as not listed with its reason. Each warning about a disk's
// table (table_warnings.h) goes to standard error and into the document's
// "warnings" of that disk; it changes no exit status.
exit_status list_partitions(const command_line &args);
