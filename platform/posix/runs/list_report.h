// zantype --list [--json] [--unit LETTER] HD0 [HD1]: the partitions of both
// disks once, as the editor would list them, for a person or a script.
#pragma once

#include "platform/posix/text/command_line.h"

#include <stdint.h>

// Reads the first sector of each image through a read-only descriptor and
// prints the listing on standard output: plain text, or one JSON document
// with args.json. Nothing is written to an image and nothing is logged.
// Returns the exit status: 0; 255 when disk 0x80 cannot be read or is not
// recognised (the editor's text for it and an English line with the file
// and the reason go to standard error); 1 when standard output fails. A
// named disk 0x81 that is left out is told on standard error and, in the
// JSON document, as not listed with its reason. A warning about a disk (see
// active_entries_warning) goes to standard error and into the document's
// "warnings" of that disk; it changes no exit status.
int list_partitions(const command_line &args);

// Disk 0x80's sector 0 with more than one of entries 1 to 4 active (boot
// indicator 0x80): a PC's boot code boots none of them. The warning for it,
// "2 active entries on disk 0x80 (entries 1 and 3): a PC boots from none of
// them", or nullptr when there are fewer than two. The text lives until the
// next call.
const char *active_entries_warning(const uint8_t *sector);

// "zantype: PATH: warning: ..." on standard error when sector, disk 0x80's,
// has that warning.
void warn_active_entries(const char *path, const uint8_t *sector);
