// The program entry of the editor, called by each platform layer's start-up.
#pragma once

// How a program of any platform ends: its exit status, the DOS program's
// ERRORLEVEL (0 to 255). The editor itself ends with exit_normal,
// exit_write_failed or exit_first_disk_unusable; the others belong to the
// platform layers.
enum exit_status {
  // A normal end, also when a restart returned; also what a check answers
  // that refuses nothing.
  exit_normal = 0,
  // The console is gone: the keys ran out before the operator left, or
  // output could not be written.
  exit_console_ended = 1,
  // Refused before anything was changed: a wrong command line, or a start
  // or change that is not allowed.
  exit_refused = 2,
  // At the end, the latest write of a listed disk had failed.
  exit_write_failed = 3,
  // A line of the hosted program's event log could not be written.
  exit_log_lost = 4,
  // The first hard disk's boot sector is unreadable or unrecognised.
  exit_first_disk_unusable = 255,
};

// Runs the whole editor: start-up, listing, dialogue, leaving. Starts from
// zeroed program-wide state each time it is called.
exit_status zantype_main();
