// The scratch folders' runs: a test process keeps its folders in its run's
// folder, and the folders of runs whose process has ended are removed by the
// next one, by scratch_dir.cpp and by scratch.sh alike.
#include "scratch_dir.h"
#include "waiting.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

bool write_text(const std::string &path, const std::string &text) {
  std::ofstream file(path);
  file << text;
  return static_cast<bool>(file);
}

// The file systems this process sees mounted in or at `folder` (a path
// without blanks), by their mount points.
std::vector<std::string> mounted_under(const std::string &folder) {
  std::vector<std::string> points;
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mountinfo, line)) {
    std::istringstream fields(line);
    std::string field, point;
    for (int i = 0; i < 4; ++i)
      fields >> field;
    fields >> point;
    if (point.compare(0, folder.size(), folder) == 0)
      points.push_back(point);
  }
  return points;
}

// Sets or clears the immutable flag of `path`; false where the file system
// or the privileges do not allow it.
bool set_immutable(const std::string &path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

// The names in `folder` ("." and ".." left out), sorted.
std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *d = opendir(folder.c_str())) {
    while (const dirent *e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A child that waits until it is killed, with its run's name. Its command
// name holds a blank and parentheses, as /proc/PID/stat shows it between
// parentheses.
struct waiting_child {
  pid_t pid = -1;
  std::string run;
  waiting_child() {
    pid = fork();
    if (pid == 0) {
      prctl(PR_SET_NAME, "held) (x");
      for (;;)
        pause();
    }
    if (pid > 0)
      waiting::until([&] { return !(run = scratch_runs::run_name(pid)).empty(); });
  }
  void end(bool reap) {
    kill(pid, SIGKILL);
    if (reap) {
      waitpid(pid, nullptr, 0);
      pid = -1;
    } else {
      // A zombie until it is reaped.
      waiting::until([&] { return scratch_runs::run_name(pid).empty(); });
    }
  }
  ~waiting_child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

enum class sweeper { program, shell };

// Sweeps `parent` with `own` as this run's folder; the lines of what was
// left.
std::string sweep(sweeper by, const std::string &parent, const std::string &own) {
  std::string told;
  if (by == sweeper::program) {
    for (const std::string &line : scratch_runs::remove_dead(parent, own))
      told += line + "\n";
    return told;
  }
  const std::string command = "bash -c 'source \"$1\" && remove_dead_runs \"$2\" \"$3\"' bash '" +
                              std::string(SCRATCH_SH) + "' '" + parent + "' '" + own + "' 2>&1";
  FILE *out = popen(command.c_str(), "r");
  if (out == nullptr)
    return "popen failed";
  char buffer[512];
  while (fgets(buffer, sizeof buffer, out) != nullptr)
    told += buffer;
  const int status = pclose(out);
  if (status != 0)
    told += "status " + std::to_string(status) + "\n";
  return told;
}

// A parent of runs: this run's own, another live process's, runs whose
// process has ended (reaped, a zombie, a pid that a later process holds
// now), dead runs with a file system mounted in them or an immutable file
// (where this process may make them), and names that are no runs. After
// one sweep the dead runs are gone, everything else is as it was, and
// nothing of them is left in this run's folder.
TEST(ScratchRuns, DeadRunsFoldersGoLiveOnesStay) {
  for (const sweeper by : {sweeper::program, sweeper::shell}) {
    SCOPED_TRACE(by == sweeper::program ? "scratch_dir.cpp" : "scratch.sh");
    scratch_dir dir("runs");
    const std::string parent = dir.path("zantype-tests");
    ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
    const std::string own_name = scratch_runs::run_name(getpid());
    ASSERT_FALSE(own_name.empty());

    waiting_child live, reaped, zombie, mounting, immutable;
    ASSERT_FALSE(live.run.empty());
    ASSERT_FALSE(reaped.run.empty());
    ASSERT_FALSE(zombie.run.empty());
    ASSERT_FALSE(mounting.run.empty());
    ASSERT_FALSE(immutable.run.empty());
    const std::string own_start = own_name.substr(own_name.rfind('-') + 1);
    const std::string reused =
        "RUN-" + std::to_string(getpid()) + "-" + std::to_string(std::stoll(own_start) + 1);
    const struct {
      std::string name;
      bool stays;
    } runs[] = {
        {own_name, true},      {live.run, true},
        {"RUN-12x-5", true},   {"RUN-123456789012345678901234567890-1", true},
        {"notes", true},       {reaped.run, false},
        {zombie.run, false},   {reused, false},
        {mounting.run, false}, {immutable.run, false},
    };
    for (const auto &r : runs) {
      ASSERT_EQ(mkdir((parent + "/" + r.name).c_str(), 0755), 0) << r.name;
      ASSERT_EQ(mkdir((parent + "/" + r.name + "/e2e-x").c_str(), 0755), 0) << r.name;
      ASSERT_TRUE(write_text(parent + "/" + r.name + "/e2e-x/hd0.img", "sector"));
    }
    const std::string mount_point = parent + "/" + mounting.run + "/e2e-x/ro";
    ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
    const bool mounts = mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (mounts) {
      EXPECT_TRUE(write_text(mount_point + "/inside", "x"));
    }
    const std::string fixed = parent + "/" + immutable.run + "/e2e-x/hd0.img";
    const bool immutables = set_immutable(fixed, true);

    reaped.end(true);
    zombie.end(false);
    mounting.end(true);
    immutable.end(true);
    const std::string told = sweep(by, parent, parent + "/" + own_name);

    EXPECT_EQ(told, "");
    for (const auto &r : runs) {
      EXPECT_EQ(exists(parent + "/" + r.name + "/e2e-x/hd0.img"), r.stays) << r.name;
      EXPECT_EQ(exists(parent + "/" + r.name), r.stays) << r.name;
    }
    EXPECT_EQ(mounted_under(parent), std::vector<std::string>{});
    // The dead runs' folders are not left in this run's folder either.
    EXPECT_EQ(names_in(parent + "/" + own_name), std::vector<std::string>{"e2e-x"});

    // What this machine did not let the test make, it was not shown.
    if (!mounts || !immutables)
      std::cout << "not tried here:" << (mounts ? "" : " a mounted file system")
                << (immutables ? "" : " an immutable file") << "\n";
    // What a failed sweep left, where it left it, made removable.
    for (const std::string &path :
         {fixed, parent + "/" + own_name + "/dead-" + immutable.run + "/e2e-x/hd0.img"})
      set_immutable(path, false);
    for (const std::string &point : mounted_under(parent))
      umount2(point.c_str(), MNT_DETACH);
  }
}

// A scratch folder lies in this process's run folder under the parent, and
// goes with the object; a kept one moves out of the run's folder, where the
// next run leaves it.
TEST(ScratchRuns, FoldersLieInTheirRunsFolder) {
  const std::string own = scratch_runs::parent() + "/" + scratch_runs::run_name(getpid());
  EXPECT_EQ(scratch_runs::own_folder(), own);
  std::string gone, kept;
  {
    scratch_dir scratch("e2e");
    gone = scratch.path();
    EXPECT_EQ(gone.compare(0, own.size() + 5, own + "/e2e-"), 0) << gone;
    EXPECT_TRUE(exists(gone));
    ASSERT_TRUE(write_text(scratch.path("hd0.img"), "sector"));

    scratch_dir keeping("kept");
    const std::string before = keeping.path();
    ASSERT_TRUE(write_text(keeping.path("hd0.img"), "sector"));
    keeping.keep();
    kept = keeping.path();
    EXPECT_NE(kept.compare(0, own.size(), own), 0) << kept;
    EXPECT_FALSE(exists(before));
  }
  EXPECT_FALSE(exists(gone));
  EXPECT_TRUE(exists(kept + "/hd0.img"));
  std::remove((kept + "/hd0.img").c_str());
  rmdir(kept.c_str());
}

} // namespace
