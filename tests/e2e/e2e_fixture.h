// A scratch folder with the two disk images and the event log of one run.
#pragma once

#include "same_bytes.h"

#include "boot_sector_image.h"
#include "expected_screen.h"
#include "logged_events.h"
#include "program_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace e2e {

using logs::events_in;
using logs::logged_events;
using logs::logged_events_once;
using logs::stamped_line;
using logs::stamped_lines;

// The small pair of disks most runs use: disk 0x80 with the active ZAN
// partition 1 and the read-only partition 2, disk 0x81 with the write/read
// partition 1.
inline images::boot_sector first_disk() {
  images::boot_sector s = images::boot_sector::four_entries();
  s.set(1, {0x80, 0x04, 4096}).set(2, {0x00, 0x50, 2048});
  return s;
}

inline images::boot_sector second_disk() {
  images::boot_sector s = images::boot_sector::four_entries();
  s.set(1, {0x00, 0x51, 100});
  return s;
}

// The first disk once "2" and "W" have made partition 2 write/read.
inline images::boot_sector first_disk_after_2w() {
  images::boot_sector s = first_disk();
  s.set(2, {0x00, 0x51, 2048});
  return s;
}

// The screen on these two disks up to the answers "2" and "W", as far as it
// goes before the changes are written.
inline expected::screen screen_until_2w() {
  expected::screen want;
  want.start_up();
  want.header(8);
  want.listing(expected::partitions({first_disk(), second_disk()}), 'D');
  want.selection_prompt(8);
  want.key_answer('2');
  want.new_type_prompt(8, true);
  want.key_answer('W');
  return want;
}

// The names of the files in `folder` ("." and ".." left out).
inline std::set<std::string> folder_files(const std::string &folder) {
  std::set<std::string> names;
  if (DIR *d = opendir(folder.c_str())) {
    while (const dirent *e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// The folder a --backup value's files go to: DIR for DIR/, the prefix's.
inline std::string backup_folder(const std::string &value) {
  const size_t slash = value.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : value.substr(0, slash);
}

// The second `t` as the backups of a folder name it: 20270103T154210Z.
inline std::string backup_stamp(time_t t) {
  tm utc{};
  gmtime_r(&t, &utc);
  char stamp[24];
  strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return stamp;
}

// The backups of disks 0x80 and 0x81 that a run with --backup `value`
// made, checked against what it was to make: PREFIX-0x8N.bin; for DIR/,
// DIR/zantype-0x8N-TIME.bin with one TIME for both, a second between `from`
// and `to`, or DIR/zantype-0x8N-TIME-PID.bin with the run's `pid` where a
// file had that name before the run (`before`: the folder's files then).
// The new files of the folder that start as the backups' names
// (PREFIX-, zantype-) must be exactly those two; empty paths and a test
// failure otherwise.
inline std::array<std::string, 2> made_backups(const std::string &value,
                                               const std::set<std::string> &before, time_t from,
                                               time_t to, pid_t pid) {
  const std::string folder = backup_folder(value);
  const bool in_folder = !value.empty() && value.back() == '/';
  // The new files of the backups' form, a temporary one left too; a log
  // beside them is none.
  const std::string start = in_folder ? "zantype-" : value.substr(value.rfind('/') + 1) + "-";
  std::set<std::string> made;
  for (const std::string &name : folder_files(folder))
    if (before.count(name) == 0 && name.compare(0, start.size(), start) == 0)
      made.insert(name);
  for (time_t t = from; t <= to; ++t) {
    std::array<std::string, 2> names;
    for (int d = 0; d < 2; ++d) {
      const std::string disk = d == 0 ? "0x80" : "0x81";
      const std::string plain = "zantype-" + disk + "-" + backup_stamp(t);
      names[d] = !in_folder ? value.substr(value.rfind('/') + 1) + "-" + disk + ".bin"
                 : before.count(plain + ".bin") ? plain + "-" + std::to_string(pid) + ".bin"
                                                : plain + ".bin";
    }
    if (made == std::set<std::string>{names[0], names[1]})
      return {folder + "/" + names[0], folder + "/" + names[1]};
  }
  std::string listing;
  for (const std::string &name : made)
    listing += " " + name;
  ADD_FAILURE() << "the new files in " << folder << " are not the backups of --backup " << value
                << " between " << backup_stamp(from) << " and " << backup_stamp(to) << ":"
                << listing;
  return {};
}

class editor_run : public ::testing::Test {
protected:
  std::string hd0() const { return dir.path("hd0.img"); }
  std::string hd1() const { return dir.path("hd1.img"); }
  std::string log() const { return dir.path("events.log"); }

  void write_disks(const images::boot_sector &first, const images::boot_sector &second) {
    ASSERT_TRUE(images::write_image(hd0(), first));
    ASSERT_TRUE(images::write_image(hd1(), second));
  }

  run_result run(const std::string &keys, const run_options &options = {}) {
    return run_zantype({"--unit", "D", "--log", log(), hd0(), hd1()}, keys, dir, options);
  }

  // Runs the editor with `args` and "2", then `meddle` while the new-type
  // prompt waits, then "W" and RETURN.
  // `after`: the keys typed after W, RETURN (leave) unless told.
  run_result run_meddled(const std::vector<std::string> &args, const std::function<void()> &meddle,
                         const std::string &after = "\r") {
    const std::string err_path = dir.path("stderr");
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int keys = -1, out = -1;
    const pid_t pid = start_zantype(args, &keys, &out, false, err);
    close(err);
    run_result r;
    if (pid < 0)
      return r;
    r.pid = pid;
    EXPECT_EQ(write(keys, "2", 1), 1);
    EXPECT_TRUE(read_until(out, "Neuer Partition-Typ", r.out));
    meddle();
    const std::string rest = "W" + after;
    EXPECT_EQ(write(keys, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    close(keys);
    EXPECT_TRUE(read_to_end(out, r.out));
    close(out);
    const int status = wait_for_child(pid, waiting::deadline_seconds);
    r.exited = status != -1 && WIFEXITED(status);
    r.exit_code = r.exited ? WEXITSTATUS(status) : -1;
    r.err = file_text(err_path);
    return r;
  }

  // Every byte of the image at `path` is that of `sector` followed by the
  // filler.
  static ::testing::AssertionResult image_is(const std::string &path,
                                             const images::boot_sector &sector) {
    const std::vector<uint8_t> want = images::image_bytes(sector);
    const std::vector<uint8_t> got = images::read_file(path);
    if (got.size() != want.size())
      return ::testing::AssertionFailure() << path << " has " << got.size() << " bytes";
    for (size_t i = 0; i < want.size(); ++i) {
      if (got[i] != want[i])
        return ::testing::AssertionFailure() << path << " differs at offset " << i << ": "
                                             << int(got[i]) << " instead of " << int(want[i]);
    }
    return ::testing::AssertionSuccess();
  }

  scratch_dir dir{"e2e"};
};

} // namespace e2e
