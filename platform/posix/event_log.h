// The --log file: one line per unit mode switch, sector write and restart,
// so that a run can be checked afterwards.
#pragma once

// Opens FILE for appending (created when missing), never waiting: a log
// write that cannot go out at once is a lost line. Returns 0, or 2 after
// telling on standard error why it cannot serve as the log. A dry run
// (`create` false) only checks a log that is there already and leaves a
// missing one missing; it logs nothing, since a rehearsal holds every event.
int open_event_log(const char *path, bool create = true);

// Refuses a log that is one of the disk images (its lines would be written
// into the disk), or that starts with a boot sector of a known layout (a
// disk image named where the log's value was left out): returns 0, or 2
// after telling so on standard error. Called once the images are open.
int keep_log_off_disks();

// Appends one line (the newline is added). Nothing happens without a log.
void log_event(const char *line);

// Tells on standard error how many lines were lost and why. True when one
// was.
bool report_lost_log_lines();
