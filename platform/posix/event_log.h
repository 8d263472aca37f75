// The --log file: one line per unit mode switch, sector write and restart,
// so that a run can be checked afterwards.
#pragma once

// Opens FILE for appending (created when missing). Returns 0, or 2 after
// telling on standard error why it cannot serve as the log.
int open_event_log(const char *path);

// Appends one line (the newline is added). Nothing happens without a log.
void log_event(const char *line);
