/*
 * Creates a uniquely named folder when the object is built and deletes the whole tree when it
 * goes, unless it was told to keep it.
 */
#include "scratch_dir.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <stdexcept>

scratch_dir::scratch_dir(const std::string &purpose) {
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zantype-" +
                        purpose + "-XXXXXX";
  // mkdtemp replaces the X's in place, so afterwards the pattern holds the real name.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp: " + std::string(strerror(errno)));
  dir_ = pattern;
  // An unprivileged run of a copy of the program reads and writes here too.
  std::filesystem::permissions(
      dir_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                std::filesystem::perms::others_exec);
}

scratch_dir::~scratch_dir() {
  if (keep_)
    return;
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}
