// Loop devices over the images: a loop device is the file it serves, both as
// a second name for a disk and for the lock against another instance. These
// tests need real loop devices (root and the loop driver); where none can be
// made they are skipped, saying why.
#include "e2e_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <regex>

using images::boot_sector;

namespace e2e {
namespace {

// A loop device over a file (read-only: one that refuses writes), detached
// again with the object.
class loop_device {
public:
  explicit loop_device(const std::string &file, bool read_only = false) {
    if (geteuid() != 0) {
      failure_ = "only root can set up a loop device";
      return;
    }
    std::vector<std::string> command = {"losetup", "--find", "--show", file};
    if (read_only)
      command.insert(command.begin() + 1, "--read-only");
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
  }
  ~loop_device() {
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
};

// Two loop devices over HD0's image, and a third over the first of them.
class LoopDevice : public editor_run {
protected:
  void SetUp() override {
    write_disks(first_disk(), second_disk());
    for (auto *loop : {&loop_a, &loop_b, &loop_c}) {
      loop->reset(new loop_device(loop == &loop_c ? a() : hd0()));
      if ((*loop)->path().empty())
        GTEST_SKIP() << "needs a loop device: " << (*loop)->failure();
    }
  }
  // Detached first: a loop device is busy while another one serves it.
  void TearDown() override { loop_c.reset(); }
  std::string a() const { return loop_a->path(); }
  std::string b() const { return loop_b->path(); }
  std::string c() const { return loop_c->path(); }

  std::unique_ptr<loop_device> loop_a, loop_b, loop_c;
};

// Through a loop device the sector reaches the file it serves.
TEST_F(LoopDevice, IsADiskLikeItsFile) {
  const run_result r = run_zantype({"--unit", "D", "--log", log(), a(), hd1()}, "2W\r", dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(file_text(log()), "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n");
  EXPECT_TRUE(image_is(hd0(), first_disk_after_2w()));
  EXPECT_TRUE(image_is(hd1(), second_disk()));

  // A read-only loop device as disk 0x81 is listed; its write fails as one
  // of disk 0x80 would, and the run ends with 3.
  write_disks(first_disk(), second_disk());
  remove(log().c_str());
  const loop_device read_only(hd1(), true);
  ASSERT_FALSE(read_only.path().empty()) << read_only.failure();
  const run_result failed =
      run_zantype({"--unit", "D", "--log", log(), hd0(), read_only.path()}, "2W\r", dir);
  EXPECT_EQ(failed.exit_code, 3);
  EXPECT_EQ(file_text(log()), "unit 4 1\nwrite 0x80 ok\nwrite 0x81 error\n");
  EXPECT_NE(failed.out.find("\x1b[3;1f\x1b[;5;7mSchreibfehler"), std::string::npos) << failed.out;
  EXPECT_TRUE(image_is(hd0(), first_disk_after_2w()));
  EXPECT_TRUE(image_is(hd1(), second_disk()));
}

// The sector another program wrote while the editor waited, into the file
// or through a second loop device over it, is what the re-read before the
// write sees: the loop device's cache of the sector read at the start hides
// nothing, the write is refused and the other program's byte stays.
TEST_F(LoopDevice, ChangeByAnotherProgramIsSeenPastTheDevicesCache) {
  boot_sector other_first = first_disk();
  other_first.bytes()[0x10] ^= 0xFF; // boot code
  const auto write_through = [&](const std::string &path) {
    const std::vector<uint8_t> bytes(other_first.bytes().begin(), other_first.bytes().end());
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(fsync(fd), 0);
    close(fd);
  };
  const struct {
    const char *what;
    std::function<void()> meddle;
  } cases[] = {
      {"into the file", [&] { write_through(hd0()); }},
      {"through another loop device", [&] { write_through(b()); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    write_disks(first_disk(), second_disk());
    remove(log().c_str());
    const std::string err_path = dir.path("stderr");
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int keys = -1, out = -1;
    const pid_t pid =
        start_zantype({"--unit", "D", "--log", log(), a(), hd1()}, &keys, &out, false, err);
    close(err);
    ASSERT_GT(pid, 0);
    std::string seen;
    EXPECT_EQ(write(keys, "2", 1), 1);
    EXPECT_TRUE(read_until(out, "Neuer Partition-Typ", seen, 30));
    c.meddle();
    EXPECT_EQ(write(keys, "W\r", 2), 2);
    close(keys);
    const int status = wait_for_child(pid, 30);
    close(out);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 3);
    EXPECT_EQ(file_text(log()),
              "unit 4 1\nwrite 0x80 refused: changed by another program\nwrite 0x81 ok\n");
    EXPECT_NE(file_text(err_path).find("disk 0x80 (" + a() + ") was not written: another program"),
              std::string::npos)
        << file_text(err_path);
    EXPECT_TRUE(image_is(hd0(), other_first));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
}

// The file and a loop device over it, or two loop devices over one file,
// are one disk named twice; a log on that disk is refused too, as is any
// block device as the log.
TEST_F(LoopDevice, IsTheSameDiskAsItsFile) {
  const struct {
    std::vector<std::string> args;
    const char *refusal;
  } cases[] = {
      {{"--log", log(), hd0(), a()}, "are the same disk"},
      {{"--log", log(), a(), hd0()}, "are the same disk"},
      {{"--log", log(), a(), b()}, "are the same disk"},
      // A loop device over a loop device serves the file at the chain's end.
      {{"--log", log(), hd0(), c()}, "are the same disk"},
      {{"--log", log(), c(), b()}, "are the same disk"},
      {{"--log", hd0(), a(), hd1()}, "is the disk"},
      {{"--log", a(), hd1()}, "is a block device"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    const run_result r = run_zantype(c.args, "2W\r", dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
    EXPECT_EQ(file_text(log()), "");
    EXPECT_TRUE(image_is(hd0(), first_disk()));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
}

// An instance on the file holds the disk against one on a loop device over
// it, and the other way round.
TEST_F(LoopDevice, InstanceOnTheOtherNameIsRefused) {
  const struct {
    std::string first, second;
  } cases[] = {{hd0(), a()}, {a(), hd0()}, {a(), b()}, {hd0(), c()}, {c(), hd0()}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.first + " then " + c.second);
    int keys = -1, out = -1;
    const pid_t first = start_zantype({"--unit", "D", c.first, hd1()}, &keys, &out);
    ASSERT_GT(first, 0);
    std::string seen;
    // The selection prompt is up: the images have been opened and locked.
    EXPECT_TRUE(read_until(out, "\x1b[14;64f", seen, 30));

    const run_result r = run_zantype({"--log", log(), c.second}, "2W\r", dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("is locked by another program"), std::string::npos) << r.err;

    close(keys);
    const int status = wait_for_child(first, 30);
    close(out);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(file_text(log()), "");
    EXPECT_TRUE(image_is(hd0(), first_disk()));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
}

// A loop device serves the file it was set up on, also once that file is
// renamed and another one takes its name: the loop device and the new file
// are two disks, the loop device and the renamed file one.
TEST_F(LoopDevice, FileRenamedAndReplacedStaysTheLoopDevicesDisk) {
  const std::string old_file = dir.path("hd0.old");
  ASSERT_EQ(rename(hd0().c_str(), old_file.c_str()), 0);
  ASSERT_TRUE(images::write_image(hd0(), second_disk()));

  run_result r = run_zantype({"--log", log(), old_file, a()}, "2W\r", dir);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("are the same disk"), std::string::npos) << r.err;

  r = run_zantype({"--unit", "D", "--log", log(), a(), hd0()}, "2W\r", dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(file_text(log()), "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n");
  EXPECT_TRUE(image_is(old_file, first_disk_after_2w()));
  EXPECT_TRUE(image_is(hd0(), second_disk()));
}

} // namespace
} // namespace e2e
