// A scratch folder, readable by everyone, removed with everything in it when
// the object goes, unless `keep` was called.
//
// The scratch folders of a test process lie in one folder of its own, its
// run's: $TMPDIR/zantype-tests/RUN-PID-START (/tmp without TMPDIR), START
// being the process's start time (field 22 of /proc/PID/stat), so that a
// later process that gets the same pid is another run. A test killed at a
// time-out cannot remove its folders; the next test process to make a
// scratch folder removes the folders of every run whose process has ended.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class scratch_dir {
public:
  explicit scratch_dir(const std::string &purpose);
  ~scratch_dir();
  scratch_dir(const scratch_dir &) = delete;
  scratch_dir &operator=(const scratch_dir &) = delete;

  const std::string &path() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // Moved out of the run's folder to $TMPDIR/zantype-PURPOSE-XXXXXX, where
  // the next run leaves it (path() names it there from now on).
  void keep();

private:
  std::string dir_;
  std::string purpose_;
  bool keep_ = false;
};

namespace scratch_runs {

// $TMPDIR/zantype-tests, or /tmp/zantype-tests.
std::string parent();

// The name of the run of process `pid`, RUN-PID-START; empty when there is
// no such process or it has ended (a zombie).
std::string run_name(pid_t pid);

// This process's run folder, made when missing; the first call removes the
// dead runs' folders from parent() (remove_dead).
std::string own_folder();

// Removes the folders RUN-PID-START in `parent` whose process has ended:
// each is first moved into `own` (this process's run folder, in the same
// parent), so that of two processes that find it only one removes it, and
// one that dies while removing it leaves it in its own dead run's folder.
// The file systems mounted in it are unmounted and its immutable and
// append-only files made plain before the removal. Returns a line for each
// folder that could not be removed, saying why; other names are left alone.
std::vector<std::string> remove_dead(const std::string &parent, const std::string &own);

} // namespace scratch_runs
