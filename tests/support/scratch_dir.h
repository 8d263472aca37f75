// A scratch folder under $TMPDIR (or /tmp), readable by everyone, removed
// with everything in it when the object goes, unless `keep` was called.
#pragma once

#include <string>

class scratch_dir {
public:
  explicit scratch_dir(const std::string &purpose);
  ~scratch_dir();
  scratch_dir(const scratch_dir &) = delete;
  scratch_dir &operator=(const scratch_dir &) = delete;

  const std::string &path() const { return dir_; }
  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  void keep() { keep_ = true; }

private:
  std::string dir_;
  bool keep_ = false;
};
