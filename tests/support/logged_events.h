// The --log file as the tests read it: every line is "TIME PID EVENT", the
// time in UTC to the second ("2027-01-03T15:42:10Z") and the writer's
// process id. The tests compare the events; the stamps are checked here.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <string>
#include <vector>

namespace logs {

struct stamped_line {
  bool well_formed = false; // the stamp as described above, then a blank and an event
  time_t time = 0;          // the stamp's second, as time() counts them
  pid_t pid = 0;
  std::string event; // what follows the stamp; the whole line when not well formed
};

// The lines of a log's text (each ended by its newline; a last one without
// is not well formed).
std::vector<stamped_line> stamped_lines(const std::string &text);

// The events of a log's text, each with its newline, as the lines are
// without their stamps. Each line that is not well formed, whose pid is not
// one of `pids` (when given), or whose time lies before that of an earlier
// line of the same pid is a test failure; a line not well formed is kept
// whole. A pid of -1 among `pids` (run_result's for a run strace made its
// own child) lets through a line of any pid.
std::string events_in(const std::string &text, const std::vector<pid_t> &pids = {});

// The file's bytes (empty when it is missing).
std::string log_text(const std::string &path);

// The same for the file at `path` (empty when it is missing).
std::string logged_events(const std::string &path, const std::vector<pid_t> &pids = {});

// The same once the file's events are `want` (another process writes it),
// or at the deadline.
std::string logged_events_once(const std::string &path, const std::string &want,
                               const std::vector<pid_t> &pids = {});

} // namespace logs
