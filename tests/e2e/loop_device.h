// A loop device over an image for the tests that need one; made by losetup,
// detached again with the object, and by the kernel when the process ends
// in any other way.
#pragma once

#include "boot_sector_image.h"
#include "program_run.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

namespace e2e {

// A loop device over a file (read-only: one that refuses writes; with
// partitions: a partition device for each entry of the file's partition
// table, by partx, or for entry `only_partition` alone; offset: its sector 0
// that many bytes into the file, and 64 sectors long; sector_size: its
// logical sector, 512 unless given), detached again with the object.
//
// The object holds the device open with the kernel's autoclear flag set:
// the kernel detaches an autoclear device at its last close, so a test
// killed by any signal (SIGKILL at a time-out too) leaves no device behind
// once nothing else holds it; partition devices go with it, and a loop
// device over this one lets it go when it goes itself.
class loop_device {
public:
  explicit loop_device(const std::string &file, bool read_only = false, bool partitions = false,
                       off_t offset = 0, int sector_size = 0, int only_partition = 0) {
    if (geteuid() != 0) {
      failure_ = "only root can set up a loop device";
      return;
    }
    std::vector<std::string> command = {"losetup", "--find", "--show", file};
    if (read_only)
      command.insert(command.begin() + 1, "--read-only");
    if (offset != 0)
      command.insert(command.begin() + 1, {"--offset", std::to_string(offset), "--sizelimit",
                                           std::to_string(64 * images::sector_size)});
    if (sector_size != 0)
      command.insert(command.begin() + 1, {"--sector-size", std::to_string(sector_size)});
    const tool_result r = run_tool(command, tool_output::out_and_err);
    const int status = r.status;
    std::string output = r.output;
    while (!output.empty() && output.back() == '\n')
      output.pop_back();
    if (status != 0 || !std::regex_match(output, std::regex("/dev/loop[0-9]+"))) {
      failure_ = "losetup --find --show failed (status " + std::to_string(status) + "): " + output;
      return;
    }
    path_ = output;
    if (!hold_with_autoclear()) {
      path_.clear();
      return;
    }
    if (!partitions)
      return;
    std::vector<std::string> add = {"partx", "--add", path_};
    if (only_partition != 0)
      add.insert(add.begin() + 2, {"--nr", std::to_string(only_partition)});
    const tool_result added = run_tool(add, tool_output::out_and_err);
    if (added.status != 0)
      failure_ =
          "partx --add failed (status " + std::to_string(added.status) + "): " + added.output;
    partitioned_ = added.status == 0;
  }
  ~loop_device() {
    if (partitioned_)
      run_tool({"partx", "--delete", path_}, tool_output::none);
    if (held_ < 0)
      return;
    // Detached through the held descriptor, which surely names this
    // device (its number may serve another test once it is free): at once
    // when nothing else holds it, else at the last close.
    ioctl(held_, LOOP_CLR_FD, 0);
    close(held_);
  }
  loop_device(const loop_device &) = delete;
  loop_device &operator=(const loop_device &) = delete;

  const std::string &path() const { return path_; }
  const std::string &failure() const { return failure_; }

private:
  // Opens the device (not inherited by the programs a test starts) and
  // adds the autoclear flag to its status; the rest of the status is
  // written back as read, so that offset, size limit and flags stay.
  bool hold_with_autoclear() {
    held_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (held_ < 0) {
      failure_ = "cannot open " + path_ + ": " + strerror(errno);
      run_tool({"losetup", "--detach", path_}, tool_output::none);
      return false;
    }
    loop_info64 status{};
    if (ioctl(held_, LOOP_GET_STATUS64, &status) == 0) {
      status.lo_flags |= LO_FLAGS_AUTOCLEAR;
      if (ioctl(held_, LOOP_SET_STATUS64, &status) == 0)
        return true;
    }
    failure_ = "cannot set autoclear on " + path_ + ": " + strerror(errno);
    ioctl(held_, LOOP_CLR_FD, 0);
    close(held_);
    held_ = -1;
    return false;
  }

  std::string path_;
  std::string failure_;
  int held_ = -1; // the descriptor that keeps the device while the object lives
  bool partitioned_ = false;
};

} // namespace e2e
