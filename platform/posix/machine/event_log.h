// The --log file: one line per unit mode switch, sector write and restart,
// each stamped with the time and the process id, so that a run can be
// checked afterwards and told apart from the others that share the log.
#pragma once

#include "core/editor/program.h"

#include <stddef.h>

// Opens FILE for appending, never waiting: a log write that cannot go out
// at once is a lost line. A missing FILE is not made yet: its folder is
// checked to take it, and it is created when the first line is due (a dry
// run, which logs nothing, never makes it). A dangling symbolic link is
// refused, after telling on standard error why it cannot serve as the log.
exit_status open_event_log(const char *path);

// The folder that `path` lies in ("." for a name without a slash) into
// `folder`, `size` bytes; false when it does not fit.
bool folder_of(const char *path, char *folder, size_t size);

// Why a new file named `path` could not be made in its folder: the folder's
// errno when it is missing, no folder or takes no new file, otherwise 0. A
// dry run asks it of a missing log and of the backups.
int folder_refuses_new_file_errno(const char *path);

// The log's descriptor (-1 without a log, or before a missing one is made)
// and its path, for the checks that keep it off the disks.
int event_log_descriptor();
const char *event_log_path();

// The time now in UTC, ISO 8601 to the second, into `text` (`size` bytes):
// "2027-01-03T15:42:10Z" extended, "20270103T154210Z" (the basic form, for
// file names) otherwise. Returns its length.
size_t time_stamp(char *text, size_t size, bool extended);

// Appends one line: the time stamp (extended), a blank, the
// process id, a blank, `line` and a newline. Nothing happens without a
// log.
void log_event(const char *line);

// Tells on standard error how many lines were lost and why. True when one
// was.
bool tell_lost_log_lines();
