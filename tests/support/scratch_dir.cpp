#include "scratch_dir.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace scratch_runs {
namespace {

std::string temporary_folder() {
  const char *tmp = getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// The mount points in or at `folder` as this process sees them, the deepest
// first. /proc/self/mountinfo writes a blank, tab, newline and backslash in
// a path as \ and three octal digits.
std::vector<std::string> mounts_under(const std::string &folder) {
  std::vector<std::string> found;
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mountinfo, line)) {
    std::istringstream fields(line);
    std::string id, parent_id, device, root, point;
    if (!(fields >> id >> parent_id >> device >> root >> point))
      continue;
    std::string path;
    for (size_t i = 0; i < point.size(); ++i) {
      if (point[i] == '\\' && i + 3 < point.size()) {
        path += static_cast<char>(std::stoi(point.substr(i + 1, 3), nullptr, 8));
        i += 3;
      } else {
        path += point[i];
      }
    }
    if (path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0)
      found.push_back(path);
  }
  std::sort(found.begin(), found.end(),
            [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
  return found;
}

// Takes the immutable and append-only flags off every file and folder in
// `folder` and off the folder itself, which would refuse their removal.
void make_removable(const std::string &folder) {
  const auto plain = [](const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
      flags &= ~(FS_IMMUTABLE_FL | FS_APPEND_FL);
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
  };
  plain(folder);
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error) || it->is_directory(error))
      plain(it->path());
  }
}

// Field 22 of /proc/PID/stat, the start time; empty when the process has
// ended or is a zombie. The command name (field 2) may hold blanks and
// parentheses: the fields are counted after its last ')'.
std::string start_time(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return "";
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos)
    return "";
  std::istringstream fields(line.substr(name_end + 1));
  std::string field;
  std::vector<std::string> after_name; // fields 3, 4, ...
  while (after_name.size() < 20 && fields >> field)
    after_name.push_back(field);
  if (after_name.size() < 20 || after_name[0] == "Z" || after_name[0] == "X")
    return "";
  return after_name[19];
}

} // namespace

std::string parent() { return temporary_folder() + "/zantype-tests"; }

std::string run_name(pid_t pid) {
  const std::string start = start_time(pid);
  return start.empty() ? "" : "RUN-" + std::to_string(pid) + "-" + start;
}

std::vector<std::string> remove_dead(const std::string &parent, const std::string &own) {
  std::vector<std::string> left;
  // A pid and a start time have at most 10 and 20 digits.
  const std::regex run("RUN-([0-9]{1,10})-([0-9]{1,20})");
  std::error_code error;
  for (const fs::directory_entry &entry : fs::directory_iterator(parent, error)) {
    const std::string name = entry.path().filename();
    std::smatch parts;
    if (!std::regex_match(name, parts, run))
      continue;
    const long pid = std::stol(parts[1]);
    if (pid > 0 && run_name(static_cast<pid_t>(pid)) == name)
      continue;
    // Another process that found it dead too may have moved it already.
    const std::string claimed = own + "/dead-" + name;
    if (rename(entry.path().c_str(), claimed.c_str()) != 0)
      continue;
    for (const std::string &point : mounts_under(claimed))
      umount2(point.c_str(), MNT_DETACH);
    std::error_code removing;
    fs::remove_all(claimed, removing);
    if (removing) {
      make_removable(claimed);
      removing.clear();
      fs::remove_all(claimed, removing);
    }
    if (removing)
      left.push_back(claimed + " (the folder of ended run " + name +
                     ") could not be removed: " + removing.message());
  }
  return left;
}

namespace {

std::mutex own_lock;
pid_t own_pid = 0;
std::string own_path;

// At a normal end the run's folder goes when its scratch folders have gone
// (rmdir removes only an empty one); not in a child forked from the run,
// whose parent may still make scratch folders there.
void remove_own_folder() {
  if (getpid() == own_pid)
    rmdir(own_path.c_str());
}

} // namespace

std::string own_folder() {
  const std::lock_guard<std::mutex> hold(own_lock);
  const std::string top = parent();
  // Anyone's runs go here: writable by all, and sticky, so that each user's
  // run folders can be removed only by that user (and root).
  if (mkdir(top.c_str(), 01777) == 0)
    chmod(top.c_str(), 01777);
  const bool first = own_pid == 0;
  if (first) {
    own_pid = getpid();
    own_path = top + "/" + run_name(own_pid);
  }
  if (mkdir(own_path.c_str(), 0755) == 0)
    chmod(own_path.c_str(), 0755);
  if (first) {
    for (const std::string &line : remove_dead(top, own_path))
      fprintf(stderr, "scratch_dir: %s\n", line.c_str());
    atexit(remove_own_folder);
  }
  return own_path;
}

} // namespace scratch_runs

scratch_dir::scratch_dir(const std::string &purpose) : purpose_(purpose) {
  std::string pattern = scratch_runs::own_folder() + "/" + purpose + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp " + pattern + ": " + std::string(strerror(errno)));
  dir_ = pattern;
  // An unprivileged run of a copy of the program reads and writes here too.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

scratch_dir::~scratch_dir() {
  if (keep_)
    return;
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

void scratch_dir::keep() {
  if (keep_)
    return;
  keep_ = true;
  // Renamed onto an empty folder of a name of its own: one step.
  std::string pattern = scratch_runs::temporary_folder() + "/zantype-" + purpose_ + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    return;
  if (rename(dir_.c_str(), pattern.c_str()) == 0)
    dir_ = pattern;
  else
    rmdir(pattern.c_str());
}
