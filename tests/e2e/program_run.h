// Runs build/zantype in a scratch folder with keys on standard input and
// collects what it leaves behind.
#pragma once

#include "scratch_dir.h"
#include "waiting.h"

#include "boot_sector_image.h"

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct run_result {
  bool exited = false; // false: ended by a signal, or did not end in time
  int exit_code = -1;
  std::string out;
  std::string err;
  // The program's process id, which its log lines carry; -1 when strace
  // ran it as its own child (a fault without tracer_apart).
  pid_t pid = -1;
};

// A fault strace makes at a system call (strace -e inject=CALL:WHAT).
struct strace_fault {
  std::string call; // "fsync"; empty: no fault
  std::string what; // "error=EIO", "signal=SIGTERM", "error=EIO:when=2"
  // When not empty: only the calls on these files are counted and faulted
  // (strace -P).
  std::vector<std::string> only_paths = {};
  // strace runs as the program's grandchild and takes SIGTERM while it
  // waits (strace -D -I 2): the program stays the caller's child, and
  // ending the tracer detaches it and lets the program go on untraced.
  bool tracer_apart = false;
  // Where the trace goes: nowhere unless named.
  std::string trace_file = "/dev/null";
};

// A fault that holds the program at the end of its `nth` `call` on `path`
// until its tracer is ended (let_go in watched_process.h): a delay far
// beyond any run, with strace apart.
strace_fault held_after(const std::string &call, int nth, const std::string &path);

// The same at the start of that call, with the trace in `trace_file`: the
// calls before it are there, each line whole once its call has returned.
strace_fault held_before(const std::string &call, int nth, const std::string &path,
                         const std::string &trace_file);

// The command that runs `command` under strace with `fault`; `command`
// itself when there is no fault.
std::vector<std::string> fault_injection(const strace_fault &fault,
                                         const std::vector<std::string> &command);

// The argument vector of execv: pointers to the words, then a null pointer;
// good while `words` lives unchanged.
std::vector<char *> argv_of(const std::vector<std::string> &words);

struct run_options {
  // Runs as an unprivileged user when the tests run as root, so that file
  // permissions hold.
  bool unprivileged = false;
  // Standard output is a pipe whose reading end is already closed.
  bool closed_output = false;
  // Standard output is this file (such as /dev/full) rather than the one
  // collected; empty: the collected one.
  std::string output_file;
  // Standard input, output or error (0, 1 or 2) is closed when the program
  // starts; -1: none is.
  int closed_descriptor = -1;
  // A fault made at a system call by strace, which runs the program
  // (fault_injection below); an empty call: none.
  struct strace_fault fault;
  // A command that runs all this, strace too (setpriv and its options
  // ending with "--"); empty: none.
  std::vector<std::string> wrapper;
  // ZANTYPE_STAND_IN: the stand-in of stand_ins.cpp loaded into the glibc
  // build of the program (LD_PRELOAD), for a fault strace cannot make;
  // empty: none, and the shipped program runs.
  std::string stand_in;
};

// The program, started with `args` (program name not included).
run_result run_zantype(const std::vector<std::string> &args, const std::string &keys,
                       const scratch_dir &dir, const run_options &options = {});

// Starts the program with `args` and returns its pid; standard input is
// the reading end of a pipe whose writing end goes to *keys_fd, standard
// output a pipe whose reading end goes to *out_fd. nonblocking_input: the
// program's end of the keys' pipe is non-blocking (O_NONBLOCK). Standard
// error is err_fd when it is not -1; `fault` as in run_options.
pid_t start_zantype(const std::vector<std::string> &args, int *keys_fd, int *out_fd,
                    bool nonblocking_input = false, int err_fd = -1,
                    const strace_fault &fault = {});

// Waits for the child for at most `seconds`; kills it when it takes longer.
// Returns the wait status, or -1 when it had to be killed.
int wait_for_child(pid_t pid, int seconds);

// Reads from fd until `needle` has been seen or `seconds` have passed;
// everything read is appended to `seen`. Returns whether it was seen.
bool read_until(int fd, const std::string &needle, std::string &seen,
                int seconds = waiting::deadline_seconds);

// Reads from fd to its end (or a read error, as a pseudo-terminal's master
// gives once the other side is closed), appending to `seen`; false when
// the end did not come within `seconds`.
bool read_to_end(int fd, std::string &seen, int seconds = waiting::deadline_seconds);

// What a helper program (losetup, tmux, ...) collected: its exit status,
// -1 when it was ended by a signal or did not end within the deadline.
struct tool_result {
  int status = -1;
  std::string output;
};
// Which of the helper's output is collected; the rest goes to /dev/null.
enum class tool_output { none, out, out_and_err };
// Runs a program found on PATH, no shell between, standard input /dev/null.
// A starting server (tmux) keeps what it inherits, so it gets no pipe with
// tool_output::none.
tool_result run_tool(const std::vector<std::string> &args, tool_output collect);

// Checks the documents in the files `paths` against the format 1 schema
// (doc/zantype-format-1.schema.json) with tests/schema/validate.py, which
// says what does not fit and, when every file fits, how many documents it
// validated; status 0 then. `if_json`: one file, which passes when it is
// empty or no JSON at all (output cut short), as run_zantype checks each
// --json run.
tool_result validate_documents(const std::vector<std::string> &paths, bool if_json = false);

// The files of one folder as inotify sees them from its creation on: reads
// (IN_ACCESS) or changes (IN_MODIFY) of a file named in it.
class folder_watch {
public:
  folder_watch(const std::string &folder, uint32_t mask);
  ~folder_watch();
  folder_watch(const folder_watch &) = delete;
  folder_watch &operator=(const folder_watch &) = delete;
  // Waits until `count` events have come for `name` in all, or `seconds`
  // have passed; false then.
  bool wait_for(const std::string &name, int count, int seconds = waiting::deadline_seconds);

private:
  int fd_;
  std::vector<std::pair<std::string, int>> seen_;
};

// The wall clock's second as the program reads it (clock_gettime). Not
// time(): its coarse clock lags a second's start by up to a tick, so a run
// stamped in the next second would seem to lie after the window around it.
time_t wall_clock_seconds();

std::string file_text(const std::string &path);
// The lines of `text`, without their newlines.
std::vector<std::string> lines_of(const std::string &text);
// The file's text once it is `want` (another process writes it), or what
// it held at the deadline.
std::string file_text_once(const std::string &path, const std::string &want);
std::string zantype_path();
// The same program built against glibc, into which the stand-ins load.
std::string zantype_glibc_path();
// The library of stand-ins chosen by ZANTYPE_STAND_IN (stand_ins.cpp).
std::string stand_ins_library();
// What the environment's ASAN_OPTIONS get under strace: the leak check
// cannot run in a traced process.
std::string traced_asan_options();

} // namespace e2e
