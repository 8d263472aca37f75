/*
 * Turns a log's text into its bare events for the tests to compare, checking each line's stamp on
 * the way. The text is cut at newlines and each ended line is parsed into a record. Parsing only
 * marks a bad line; events_in is what raises the gtest failures, and it still returns every event
 * so that a comparison shows the whole log.
 */
#include "logged_events.h"

#include "waiting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace logs {

namespace {

// A position past the end counts as no digit, so a caller may probe beyond the line.
bool digits(const std::string &s, size_t from, size_t count) {
  for (size_t i = from; i < from + count; ++i)
    if (i >= s.size() || s[i] < '0' || s[i] > '9')
      return false;
  return true;
}

// stoi throws where no digit stands, so the shape must have been checked first.
int number(const std::string &s, size_t from, size_t count) {
  return std::stoi(s.substr(from, count));
}

// "YYYY-MM-DDTHH:MM:SSZ PID EVENT": the time as a real moment, the pid
// without a leading zero, an event that is not empty.
stamped_line parsed(const std::string &line) {
  stamped_line l;
  l.event = line;
  // Each d stands for one digit, the rest must match exactly; the pid starts right behind, at
  // index 21.
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ ";
  if (line.size() < shape.size())
    return l;
  for (size_t i = 0; i < shape.size(); ++i)
    if (shape[i] == 'd' ? !digits(line, i, 1) : line[i] != shape[i])
      return l;
  tm utc{};
  utc.tm_year = number(line, 0, 4) - 1900;
  utc.tm_mon = number(line, 5, 2) - 1;
  utc.tm_mday = number(line, 8, 2);
  utc.tm_hour = number(line, 11, 2);
  utc.tm_min = number(line, 14, 2);
  utc.tm_sec = number(line, 17, 2);
  // timegm normalises its argument in place, hence the copy to compare with.
  const tm given = utc;
  const time_t t = timegm(&utc);
  // timegm carries a 30th of February over into March: such a stamp is no
  // moment at all.
  if (utc.tm_year != given.tm_year || utc.tm_mon != given.tm_mon || utc.tm_mday != given.tm_mday ||
      utc.tm_hour != given.tm_hour || utc.tm_min != given.tm_min || utc.tm_sec != given.tm_sec)
    return l;
  size_t end = shape.size();
  while (digits(line, end, 1))
    ++end;
  // Nine digits at most keep the pid within a 32-bit int. With a two-digit pid, end is 23, so a
  // line of 24 characters stops at the blank and is refused.
  if (end == shape.size() || end - shape.size() > 9 || line[shape.size()] == '0' ||
      end + 1 >= line.size() || line[end] != ' ')
    return l;
  l.well_formed = true;
  l.time = t;
  l.pid = static_cast<pid_t>(std::stol(line.substr(shape.size(), end - shape.size())));
  l.event = line.substr(end + 1);
  return l;
}

} // namespace

std::vector<stamped_line> stamped_lines(const std::string &text) {
  std::vector<stamped_line> lines;
  size_t from = 0;
  while (from < text.size()) {
    const size_t newline = text.find('\n', from);
    if (newline == std::string::npos) {
      stamped_line unended;
      unended.event = text.substr(from);
      lines.push_back(unended);
      break;
    }
    lines.push_back(parsed(text.substr(from, newline - from)));
    from = newline + 1;
  }
  return lines;
}

std::string events_in(const std::string &text, const std::vector<pid_t> &pids) {
  std::string events;
  std::map<pid_t, time_t> last_time;
  for (const stamped_line &l : stamped_lines(text)) {
    events += l.event + "\n";
    // Without a valid stamp there is no pid or time to check.
    if (!l.well_formed) {
      ADD_FAILURE() << "log line without its time and process id: " << l.event;
      continue;
    }
    bool known = pids.empty();
    for (const pid_t pid : pids)
      known = known || pid == l.pid || pid == -1;
    if (!known)
      ADD_FAILURE() << "log line of process " << l.pid << ", not of the runs': " << l.event;
    const auto last = last_time.find(l.pid);
    // Equal times pass, as several events may share a second.
    if (last != last_time.end() && l.time < last->second)
      ADD_FAILURE() << "log line of process " << l.pid
                    << " earlier than the one before: " << l.event;
    last_time[l.pid] = l.time;
  }
  return events;
}

std::string log_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string logged_events(const std::string &path, const std::vector<pid_t> &pids) {
  return events_in(log_text(path), pids);
}

std::string logged_events_once(const std::string &path, const std::string &want,
                               const std::vector<pid_t> &pids) {
  // Polls without events_in, whose failures would stick to the test even if a half-written line
  // were complete at the next look.
  waiting::until([&] {
    std::string events;
    for (const stamped_line &l : stamped_lines(log_text(path)))
      events += l.event + "\n";
    return events == want;
  });
  return logged_events(path, pids);
}

} // namespace logs
