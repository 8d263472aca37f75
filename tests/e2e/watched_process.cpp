/*
 * Takes a snapshot of a process from its files under /proc and judges from it what the process
 * waits for. view_of fills a process_view; the waits_for predicates look only at the view they are
 * given, so waiting means taking a new view each time, as comes_to does for let_go.
 */
#include "watched_process.h"

#include "program_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cstdlib>
#include <sstream>

namespace e2e {

namespace {

// The value after `name` on the line that begins with it (/proc/PID/status
// and /proc/PID/io are such lines).
std::string field(const std::string &text, const std::string &name) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.compare(0, name.size(), name) == 0)
      return line.substr(name.size());
  return "";
}

bool is_poll(const process_view &v) {
  // A stopped or traced process can show the same call in state T or t.
  if (v.state != 'S')
    return false;
#ifdef SYS_poll
  if (v.call == SYS_poll)
    return true;
#endif
  return v.call == SYS_ppoll;
}

// poll's time limit is -1 for none; ppoll's is a pointer, null for none.
bool without_time_limit(const process_view &v) {
#ifdef SYS_poll
  // A limit of -1 can show as 0xffffffff; the cast makes it negative again.
  if (v.call == SYS_poll)
    return static_cast<int>(v.arguments[2]) < 0; // an int: the upper half of the register is 0
#endif
  return v.arguments[2] == 0;
}

} // namespace

process_view view_of(pid_t process) {
  process_view v;
  const std::string entry = "/proc/" + std::to_string(process) + "/";
  const std::string stat = file_text(entry + "stat");
  // The name stands in parentheses and may hold ") " itself, so the last one counts: "12 (a) b) S
  // 1" gives S.
  const size_t end_of_name = stat.rfind(") ");
  if (end_of_name == std::string::npos)
    return v;
  v.state = stat[end_of_name + 2];
  std::istringstream call(file_text(entry + "syscall"));
  std::string number;
  call >> number;
  v.call = number == "running" ? -1
           : number.empty()    ? -2
                               : std::strtol(number.c_str(), nullptr, 10);
  // After "running" or an empty file no words are left, and each argument becomes 0.
  for (unsigned long &a : v.arguments) {
    std::string hex;
    call >> hex;
    a = std::strtoul(hex.c_str(), nullptr, 16);
  }
  const std::string status = file_text(entry + "status");
  // Hexadecimal masks of the thread's and the whole process's signals; a bit in either makes
  // pending nonzero.
  v.pending = std::strtoull(field(status, "SigPnd:").c_str(), nullptr, 16) |
              std::strtoull(field(status, "ShdPnd:").c_str(), nullptr, 16);
  v.tracer = static_cast<pid_t>(std::strtol(field(status, "TracerPid:").c_str(), nullptr, 10));
  const std::string io = file_text(entry + "io");
  const std::string rchar = field(io, "rchar:"), syscw = field(io, "syscw:");
  // Without the line the count stays -1, distinct from a true 0.
  if (!rchar.empty())
    v.bytes_read = std::strtoll(rchar.c_str(), nullptr, 10);
  if (!syscw.empty())
    v.write_calls = std::strtol(syscw.c_str(), nullptr, 10);
  return v;
}

std::string process_view::text() const {
  std::ostringstream s;
  s << "state " << state << ", ";
  if (call == -1)
    s << "running";
  else
    s << "in system call " << call << " (" << std::hex << arguments[0] << ", " << arguments[1]
      << ", " << arguments[2] << std::dec << ")";
  s << ", pending signals " << std::hex << pending << std::dec << ", " << bytes_read
    << " bytes read, " << write_calls << " write calls";
  if (tracer != 0)
    s << ", traced by " << tracer;
  return s.str();
}

::testing::AssertionResult let_go(pid_t program) {
  const process_view v = view_of(program);
  // kill with 0 would signal the caller's own process group.
  if (v.tracer <= 0)
    return ::testing::AssertionFailure() << "no tracer holds it: " << v.text();
  kill(v.tracer, SIGTERM);
  // A process that is gone also shows tracer 0, which ends the wait.
  return comes_to(
      program, [](const process_view &now) { return now.tracer == 0; }, "no tracer");
}

bool waits_for_a_key(const process_view &v) {
  // The second argument is the number of descriptors polled.
  return is_poll(v) && v.arguments[1] == 2 && without_time_limit(v) && v.pending == 0;
}

bool waits_for_more_of_a_sequence(const process_view &v) {
  return is_poll(v) && v.arguments[1] == 2 && !without_time_limit(v) && v.pending == 0;
}

bool waits_for_room_to_write(const process_view &v) {
  return is_poll(v) && v.arguments[1] == 1 && v.pending == 0;
}

} // namespace e2e
