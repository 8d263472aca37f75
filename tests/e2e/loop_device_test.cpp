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

// A loop device over a file (read-only: one that refuses writes; with
// partitions: a partition device for each entry of the file's partition
// table, by partx), detached again with the object.
class loop_device {
public:
  explicit loop_device(const std::string &file, bool read_only = false, bool partitions = false) {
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
    if (!partitions)
      return;
    const tool_result added = run_tool({"partx", "--add", path_}, tool_output::out_and_err);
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

// Another program's write of `sector` at `offset` of the file or device
// at `path`, on its way to the disk when this returns.
void write_through(const std::string &path, const boot_sector &sector, off_t offset = 0) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(pwrite(fd, sector.bytes().data(), sector.bytes().size(), offset),
            static_cast<ssize_t>(sector.bytes().size()));
  EXPECT_EQ(fsync(fd), 0);
  close(fd);
}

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

  // A read-only loop device as disk 0x81 is listed. Its sector holds the
  // bytes of a write that changes only disk 0x80 already: that write needs
  // nothing of it. A change of its own fails as one of disk 0x80 would, and
  // the run ends with 3.
  const loop_device read_only(hd1(), true);
  ASSERT_FALSE(read_only.path().empty()) << read_only.failure();
  const struct {
    std::string keys;
    int exit_code;
    std::string log;
    boot_sector hd0_after;
  } cases[] = {
      {"2W\r", 0, "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n", first_disk_after_2w()},
      {"5R\r", 3, "unit 5 0\nwrite 0x80 ok\nwrite 0x81 error\n", first_disk()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    write_disks(first_disk(), second_disk());
    remove(log().c_str());
    const run_result r =
        run_zantype({"--unit", "D", "--log", log(), hd0(), read_only.path()}, c.keys, dir);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(file_text(log()), c.log);
    EXPECT_EQ(r.out.find("\x1b[3;1f\x1b[;5;7mSchreibfehler") != std::string::npos, c.exit_code == 3)
        << r.out;
    EXPECT_TRUE(image_is(hd0(), c.hd0_after));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
  // A dry run foresees the failing write: the device is read-only. The real
  // run is refused before it does anything.
  const run_result real = run_zantype({"--set", "5=r", hd0(), read_only.path()}, "", dir);
  EXPECT_EQ(real.exit_code, 2);
  EXPECT_EQ(real.err, "zantype: disk 0x81 (" + read_only.path() +
                          ") could not be written: Read-only file system; nothing was changed\n");
  EXPECT_TRUE(image_is(hd0(), first_disk()));
  const run_result dry =
      run_zantype({"--set", "5=r", "--dry-run", hd0(), read_only.path()}, "", dir);
  EXPECT_EQ(dry.exit_code, 2);
  EXPECT_NE(dry.err.find("disk 0x81 (" + read_only.path() +
                         ") could not be written: Read-only file system"),
            std::string::npos)
      << dry.err;
}

// The sector another program wrote while the editor waited, into the file
// or through a second loop device over it, is what the re-read before the
// write sees: the loop device's cache of the sector read at the start hides
// nothing, the write is refused and the other program's byte stays. A write
// changes sector 0 alone, also while the device's cache holds older copies
// of the sectors after it.
TEST_F(LoopDevice, ChangeByAnotherProgramIsSeenPastTheDevicesCache) {
  boot_sector other_first = first_disk();
  other_first.bytes()[0x10] ^= 0xFF; // boot code
  std::vector<uint8_t> changed = images::image_bytes(other_first);
  // Sector 1 as another program writes it, with sector 0 still the editor's.
  boot_sector other_sector_1 = first_disk();
  for (size_t i = 0; i < images::sector_size; ++i)
    other_sector_1.bytes()[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> kept = images::image_bytes(first_disk_after_2w());
  std::copy(other_sector_1.bytes().begin(), other_sector_1.bytes().end(),
            kept.begin() + images::sector_size);
  const auto cache_then_write_sector_1 = [&] {
    // Any reader of the device fills the cache that the editor's device shares.
    std::vector<char> block(4096);
    const int fd = open(a().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    close(fd);
    write_through(hd0(), other_sector_1, images::sector_size);
  };
  const struct {
    const char *what;
    std::function<void()> meddle;
    int exit_code;
    std::string log;
    std::vector<uint8_t> hd0_after;
  } cases[] = {
      {"into the file", [&] { write_through(hd0(), other_first); }, 3,
       "unit 4 1\nwrite 0x80 refused: changed by another program\nwrite 0x81 ok\n", changed},
      {"through another loop device", [&] { write_through(b(), other_first); }, 3,
       "unit 4 1\nwrite 0x80 refused: changed by another program\nwrite 0x81 ok\n", changed},
      {"sector 1, cached", cache_then_write_sector_1, 0, "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n",
       kept},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    write_disks(first_disk(), second_disk());
    remove(log().c_str());
    const run_result r = run_meddled({"--unit", "D", "--log", log(), a(), hd1()}, c.meddle);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(file_text(log()), c.log);
    if (c.exit_code == 3) {
      EXPECT_NE(r.err.find("disk 0x80 (" + a() + ") was not written: another program"),
                std::string::npos)
          << r.err;
    }
    EXPECT_EQ(images::read_file(hd0()), c.hd0_after);
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
}

// A write that cannot go past the device's cache (here the direct write
// is refused with EINVAL) goes into the cache, which another reader of the
// device filled before another program changed the file: the changed bytes
// go into sector 0 as the disk holds it, never into the stale copy, and the
// other program's byte stays.
TEST_F(LoopDevice, WriteIntoTheCacheKeepsAnotherProgramsChange) {
  boot_sector other_first = first_disk();
  other_first.bytes()[0x10] ^= 0xFF; // boot code
  boot_sector expected = first_disk_after_2w();
  expected.bytes()[0x10] = other_first.bytes()[0x10];
  // Held open, so that the device keeps the cache its read fills.
  const int reader = open(a().c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  std::vector<char> block(4096);
  EXPECT_EQ(read(reader, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  write_through(hd0(), other_first);
  run_options options;
  // The run's first write on the device is the direct one.
  options.fault = {"pwrite64", "error=EINVAL:when=1", {a()}};
  const run_result r = run_zantype({"--set", "2=w", a(), hd1()}, "", dir, options);
  close(reader);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(image_is(hd0(), expected));
  EXPECT_TRUE(image_is(hd1(), second_disk()));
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
    EXPECT_TRUE(read_until(out, "\x1b[14;64f", seen));

    const run_result r = run_zantype({"--lock-wait", "0", "--log", log(), c.second}, "2W\r", dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("is locked by another program"), std::string::npos) << r.err;

    close(keys);
    const int status = wait_for_child(first, waiting::deadline_seconds);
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

// A loop device over HD0's image with a partition device for each of the
// two entries of its table: entry 1 from sector 0, entry 2 from sector 64,
// each 64 sectors long. The table's sector is a disk of 4 entries itself,
// and so is the first sector of entry 2.
class LoopPartitions : public editor_run {
protected:
  static constexpr off_t second_start = 64;

  static boot_sector table() {
    boot_sector s = boot_sector::four_entries();
    s.set(1, {0x80, 0x04, 64}).set(2, {0x00, 0x50, 64}).set(3, {}).set(4, {});
    for (int k = 1; k <= 4; ++k)
      s.set_start(k, k == 2 ? second_start : 0);
    return s;
  }

  // The whole image: the table, then the sectors, the first one of entry 2
  // a disk's.
  static std::vector<uint8_t> image(const boot_sector &second) {
    std::vector<uint8_t> bytes = images::image_bytes(table());
    std::copy(second.bytes().begin(), second.bytes().end(),
              bytes.begin() + second_start * images::sector_size);
    return bytes;
  }

  void write_image(const boot_sector &second) {
    ASSERT_TRUE(images::write_file(hd0(), image(second)));
    ASSERT_TRUE(images::write_image(hd1(), second_disk()));
  }

  void SetUp() override {
    write_image(first_disk());
    loop.reset(new loop_device(hd0(), false, true));
    if (!loop->failure().empty())
      GTEST_SKIP() << "needs a loop device with partitions: " << loop->failure();
  }
  std::string whole() const { return loop->path(); }
  std::string partition(int n) const { return loop->path() + "p" + std::to_string(n); }

  std::unique_ptr<loop_device> loop;
};

// A partition that starts at sector 0 shares that sector with its disk: the
// disk and the partition, under any of the disk's names, are one disk named
// twice, and the refusal says why. A partition that starts further on is a
// disk of its own.
TEST_F(LoopPartitions, PartitionFromSectorZeroIsItsDisk) {
  const std::string why = " is a partition that starts at the disk's sector 0";
  const struct {
    std::vector<std::string> args;
    int exit_code;
    std::string told;
  } cases[] = {
      {{"--log", log(), whole(), partition(1)}, 2, partition(1) + why},
      {{"--log", log(), partition(1), whole()}, 2, partition(1) + why},
      {{"--log", log(), hd0(), partition(1)}, 2, partition(1) + why},
      {{"--list", whole(), partition(1)}, 2, partition(1) + why},
      // A partition's size is its disk's: the table in its first sector
      // reaches past it.
      {{"--list", whole(), partition(2)},
       0,
       "zantype: " + partition(2) +
           ": warning: entry 1 (sectors 2048 to 6143) reaches past the end of the device, 64 "
           "sectors of 512 bytes\nzantype: " +
           partition(2) +
           ": warning: entry 2 (sectors 6144 to 8191) reaches past the end of the device, 64 "
           "sectors of 512 bytes\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2] + " " + c.args.back());
    remove(log().c_str());
    const run_result r = run_zantype(c.args, "2W\r", dir);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (c.exit_code == 2) {
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find("are the same disk (" + c.told + ")"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, c.told);
      EXPECT_NE(r.out.find("disk 0x81, 4 entries: " + partition(2)), std::string::npos) << r.out;
    }
    EXPECT_EQ(file_text(log()), "");
    EXPECT_EQ(images::read_file(hd0()), image(first_disk()));
  }
}

// A partition device has a cache of its own: another program's write into
// the file, at the partition's first sector, is seen all the same.
TEST_F(LoopPartitions, ChangeByAnotherProgramIsSeenPastThePartitionsCache) {
  boot_sector other_first = first_disk();
  other_first.bytes()[0x10] ^= 0xFF; // boot code
  const run_result r = run_meddled({"--unit", "D", "--log", log(), partition(2), hd1()}, [&] {
    write_through(hd0(), other_first, second_start * images::sector_size);
  });
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(file_text(log()),
            "unit 4 1\nwrite 0x80 refused: changed by another program\nwrite 0x81 ok\n");
  EXPECT_EQ(images::read_file(hd0()), image(other_first));
  EXPECT_TRUE(image_is(hd1(), second_disk()));
}

} // namespace
} // namespace e2e
