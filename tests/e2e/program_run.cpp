/*
 * Runs the program under test, or a helper tool, as a child process and gathers how it ended and
 * what it wrote. The argument vector is built before fork; the child then redirects its
 * descriptors, adjusts its environment and calls execvp. A run with a fault first goes through
 * fault_injection. run_zantype works with files in the scratch folder and waits for the end
 * itself, while start_zantype leaves pipes and child to its caller, who can use read_until,
 * read_to_end and wait_for_child.
 */
#include "program_run.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

constexpr uid_t nobody = 65534;

} // namespace

std::string zantype_path() { return ZANTYPE_BINARY; }
std::string zantype_glibc_path() { return ZANTYPE_GLIBC_BINARY; }
std::string stand_ins_library() { return STAND_INS_LIBRARY; }

std::string traced_asan_options() {
  const char *asan = getenv("ASAN_OPTIONS");
  // In ASAN_OPTIONS a later setting overrides an earlier one, so the appended one wins over the
  // environment's.
  return std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
}

std::vector<char *> argv_of(const std::vector<std::string> &words) {
  std::vector<char *> argv;
  for (const std::string &w : words)
    argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// For {"fsync", "error=EIO:when=1", {"a.img"}} the result is strace -f -qqq -o /dev/null -e
// trace=fsync -e inject=fsync:error=EIO:when=1 -P a.img -- and then the command.
std::vector<std::string> fault_injection(const strace_fault &fault,
                                         const std::vector<std::string> &command) {
  if (fault.call.empty())
    return command;
  // Only the faulted call is traced (strace injects only into traced
  // calls); the trace itself goes nowhere unless the fault names a file.
  std::vector<std::string> traced = {"strace",
                                     "-f",
                                     "-qqq",
                                     "-o",
                                     fault.trace_file,
                                     "-e",
                                     "trace=" + fault.call,
                                     "-e",
                                     "inject=" + fault.call + ":" + fault.what};
  if (fault.tracer_apart)
    traced.insert(traced.end(), {"-D", "-I", "2"});
  for (const std::string &path : fault.only_paths)
    traced.insert(traced.end(), {"-P", path});
  traced.push_back("--");
  traced.insert(traced.end(), command.begin(), command.end());
  return traced;
}

// The braces fill strace_fault in the order of its fields. For nth 2 the second one reads
// "delay_exit=3600s:when=2", and true sets tracer_apart.
strace_fault held_after(const std::string &call, int nth, const std::string &path) {
  return {call, "delay_exit=3600s:when=" + std::to_string(nth), {path}, true};
}

strace_fault held_before(const std::string &call, int nth, const std::string &path,
                         const std::string &trace_file) {
  return {call, "delay_enter=3600s:when=" + std::to_string(nth), {path}, true, trace_file};
}

time_t wall_clock_seconds() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> l;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    l.push_back(line);
  return l;
}

// A file that is missing or cannot be opened gives an empty string, the same as an empty file.
std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string file_text_once(const std::string &path, const std::string &want) {
  std::string text;
  waiting::until([&] { return (text = file_text(path)) == want; });
  return text;
}

int wait_for_child(pid_t pid, int seconds) {
  int status = 0;
  if (waiting::until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds))
    return status;
  // The blocking wait after the kill reaps the child, so no zombie stays behind; its status is
  // dropped for -1.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

run_result run_zantype(const std::vector<std::string> &args, const std::string &keys,
                       const scratch_dir &dir, const run_options &options) {
  const std::string keys_path = dir.path(".keys"), out_path = dir.path(".out"),
                    err_path = dir.path(".err");
  // The temporary stream is destroyed at the end of this statement, so the keys are flushed to the
  // file before the child opens it.
  std::ofstream(keys_path, std::ios::binary) << keys;
  const bool drop = options.unprivileged && geteuid() == 0;
  // The user the program runs as may not reach the build tree (a checkout in
  // a 0700 home): that user runs a copy in the scratch folder.
  const std::string built = options.stand_in.empty() ? zantype_path() : zantype_glibc_path();
  std::string program = built;
  if (drop) {
    program = dir.path(".zantype");
    std::filesystem::copy_file(built, program, std::filesystem::copy_options::overwrite_existing);
    chmod(program.c_str(), 0755);
  }
  std::vector<std::string> command = {program};
  command.insert(command.end(), args.begin(), args.end());
  command = fault_injection(options.fault, command);
  command.insert(command.begin(), options.wrapper.begin(), options.wrapper.end());
  const std::vector<char *> argv = argv_of(command);
  int out_pipe[2] = {-1, -1};
  if (options.closed_output) {
    if (pipe(out_pipe) != 0)
      return {};
    // Closed before fork, so neither process holds a reading end and a write to standard output
    // fails with EPIPE or raises SIGPIPE.
    close(out_pipe[0]);
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // The files are opened before the switch of user below, so with the tests' own rights even
    // when the program runs unprivileged.
    const int in = open(keys_path.c_str(), O_RDONLY);
    const std::string &out_file = options.output_file.empty() ? out_path : options.output_file;
    const int out = options.closed_output
                        ? out_pipe[1]
                        : open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // This comes after the three dup2 calls, which would otherwise open the descriptor again.
    if (options.closed_descriptor >= 0)
      close(options.closed_descriptor);
    if (!options.fault.call.empty())
      setenv("ASAN_OPTIONS", traced_asan_options().c_str(), 1);
    if (!options.stand_in.empty()) {
      setenv("ZANTYPE_STAND_IN", options.stand_in.c_str(), 1);
      setenv("LD_PRELOAD", stand_ins_library().c_str(), 1);
      // The sanitizer build's runtime refuses to start unless it is the
      // first library loaded. Coming second does it no harm here: the
      // preloaded library defines nothing that the runtime intercepts.
      const char *asan = getenv("ASAN_OPTIONS");
      const std::string asan_options =
          std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
      setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    }
    // The group goes first, because a process that has given up root may no longer change it. Exit
    // code 126 tells a failed switch from a failed exec, 127.
    if (drop && (setgid(nobody) != 0 || setuid(nobody) != 0))
      _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (options.closed_output)
    close(out_pipe[1]);
  run_result result;
  if (options.fault.call.empty() || options.fault.tracer_apart)
    result.pid = pid;
  const int status = wait_for_child(pid, waiting::deadline_seconds);
  if (status != -1 && WIFEXITED(status)) {
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
  }
  result.out = file_text(out_path);
  result.err = file_text(err_path);
  // Every --json document a test sees is one the schema accepts; output cut
  // short (a closed pipe, a full disk) is no document and is let by.
  if (!result.out.empty() && std::find(args.begin(), args.end(), "--json") != args.end()) {
    const tool_result checked = validate_documents({out_path}, true);
    if (checked.status != 0)
      ADD_FAILURE() << "the --json output of zantype does not fit the format 1 schema:\n"
                    << checked.output;
  }
  return result;
}

pid_t start_zantype(const std::vector<std::string> &args, int *keys_fd, int *out_fd,
                    bool nonblocking_input, int err_fd, const strace_fault &fault) {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0)
    return -1;
  // The flag belongs to the open pipe end, which the child's descriptor 0 shares after dup2; the
  // writing end kept by the caller stays blocking.
  if (nonblocking_input && fcntl(in_pipe[0], F_SETFL, O_NONBLOCK) != 0)
    return -1;
  std::vector<std::string> command = {zantype_path()};
  command.insert(command.end(), args.begin(), args.end());
  command = fault_injection(fault, command);
  const std::vector<char *> argv = argv_of(command);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!fault.call.empty())
      setenv("ASAN_OPTIONS", traced_asan_options().c_str(), 1);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    if (err_fd >= 0)
      dup2(err_fd, 2);
    // A child that kept the writing end of its own input would never see that input end when the
    // caller closes keys_fd.
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // If the parent kept the writing end of the program's output, reading *out_fd would never come
  // to an end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  *keys_fd = in_pipe[1];
  *out_fd = out_pipe[0];
  return pid;
}

tool_result run_tool(const std::vector<std::string> &args, tool_output collect) {
  tool_result result;
  int out[2];
  if (pipe(out) != 0)
    return result;
  const std::vector<char *> argv = argv_of(args);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(collect == tool_output::none ? null : out[1], 1);
    dup2(collect == tool_output::out_and_err ? out[1] : null, 2);
    close(out[0]);
    close(out[1]);
    // A tmux client inside a tmux session would talk to that one.
    unsetenv("TMUX");
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  char buffer[4096];
  ssize_t got;
  // The output is drained before the wait, so a tool that writes more than a pipe holds does not
  // block. The loop ends once the last copy of the writing end is closed, which is why the parent
  // closed its own above.
  while (pid > 0 && (got = read(out[0], buffer, sizeof buffer)) > 0)
    result.output.append(buffer, static_cast<size_t>(got));
  close(out[0]);
  if (pid < 0)
    return result;
  const int status = wait_for_child(pid, waiting::deadline_seconds);
  if (status != -1 && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  return result;
}

tool_result validate_documents(const std::vector<std::string> &paths, bool if_json) {
  // Debian's python3, which sees python3-jsonschema; one first on PATH may
  // be a build of its own that does not.
  std::vector<std::string> command = {"/usr/bin/python3", SCHEMA_VALIDATOR};
  if (if_json)
    command.push_back("--if-json");
  command.push_back(FORMAT_1_SCHEMA);
  command.insert(command.end(), paths.begin(), paths.end());
  return run_tool(command, tool_output::out_and_err);
}

folder_watch::folder_watch(const std::string &folder, uint32_t mask)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ >= 0)
    inotify_add_watch(fd_, folder.c_str(), mask);
}

folder_watch::~folder_watch() {
  if (fd_ >= 0)
    close(fd_);
}

// Counts live in seen_ and add up over calls: after a wait for 1 event, a wait for 2 on the same
// name needs one more. Events for other names are counted too, for later waits.
bool folder_watch::wait_for(const std::string &name, int count, int seconds) {
  const double deadline = waiting::now_seconds() + seconds;
  auto count_of = [this, &name] {
    for (const auto &s : seen_)
      if (s.first == name)
        return s.second;
    return 0;
  };
  while (count_of() < count) {
    const double left = deadline - waiting::now_seconds();
    if (fd_ < 0 || left <= 0)
      return false;
    struct pollfd p = {fd_, POLLIN, 0};
    // The added millisecond rounds up: 0.0004 seconds left would be cut to 0, and the loop would
    // spin. A timeout or a signal leads back to the deadline check.
    if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0)
      continue;
    alignas(struct inotify_event) char buffer[4096];
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    for (ssize_t at = 0; got > 0 && at < got;) {
      const auto *e = reinterpret_cast<const struct inotify_event *>(buffer + at);
      // An event on the folder itself has a len of 0 and is counted under an empty name.
      const std::string file = e->len > 0 ? std::string(e->name) : std::string();
      bool counted = false;
      for (auto &s : seen_)
        if (s.first == file) {
          ++s.second;
          counted = true;
        }
      if (!counted)
        seen_.push_back({file, 1});
      // len includes the null bytes that pad the name, so it leads to the next event where the
      // name's length would not: a 16-byte header with a len of 16 makes a step of 32.
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
    }
  }
  return true;
}

bool read_until(int fd, const std::string &needle, std::string &seen, int seconds) {
  const double deadline = waiting::now_seconds() + seconds;
  // The search covers the whole of seen, so a needle split over two reads is found, and one left
  // from an earlier call returns true without reading.
  while (seen.find(needle) == std::string::npos) {
    const double left = deadline - waiting::now_seconds();
    if (left <= 0)
      return false;
    struct pollfd p = {fd, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0)
      return seen.find(needle) != std::string::npos;
    seen.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

bool read_to_end(int fd, std::string &seen, int seconds) {
  bool ended = false;
  const double deadline = waiting::now_seconds() + seconds;
  while (!ended && waiting::now_seconds() < deadline) {
    struct pollfd p = {fd, POLLIN, 0};
    // Slices of 100 ms bring the loop back to the deadline check. A hangup also makes poll return
    // above 0, so a closed other side reaches the read below.
    const int n = poll(&p, 1, 100);
    if (n < 0 && errno != EINTR)
      return false;
    if (n <= 0)
      continue;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0)
      seen.append(buffer, static_cast<size_t>(got));
    else if (got == 0 || errno != EINTR)
      ended = true;
  }
  return ended;
}

} // namespace e2e
