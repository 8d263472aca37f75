// A loop device over an image for the tests that need one; made by losetup,
// detached again with the object.
#pragma once

#include "boot_sector_image.h"
#include "program_run.h"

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
    if (!path_.empty())
      run_tool({"losetup", "--detach", path_}, tool_output::none);
  }
  loop_device(const loop_device &) = delete;
  loop_device &operator=(const loop_device &) = delete;

  const std::string &path() const { return path_; }
  const std::string &failure() const { return failure_; }

private:
  std::string path_;
  std::string failure_;
  bool partitioned_ = false;
};

} // namespace e2e
