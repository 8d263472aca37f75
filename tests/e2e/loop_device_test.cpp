// Loop devices over the images: a loop device is the file it serves, both as
// a second name for a disk and for the lock against another instance. These
// tests need real loop devices (root and the loop driver); where none can be
// made they are skipped, saying why.
#include "e2e_fixture.h"
#include "loop_device.h"
#include "screen_model.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

using images::boot_sector;

namespace e2e {
namespace {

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

// The cache of the device at `path` filled afresh from the disk: its pages
// are dropped (as root), then another program's read of the first block
// fills it, and it is held open (the returned descriptor), so that the
// device keeps what that read put there.
int fill_device_cache(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(ioctl(fd, BLKFLSBUF, 0), 0) << path;
  std::vector<char> block(4096);
  EXPECT_EQ(read(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  return fd;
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
  EXPECT_EQ(logged_events(log(), {r.pid}), "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n");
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
    EXPECT_EQ(logged_events(log(), {r.pid}), c.log);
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

// A disk is opened for writing only to write it: udev probes a disk again
// each time a descriptor opened for writing on it is closed, so a run that
// changes no byte of a disk closes none, and one that writes it closes one,
// however many writes it made. No run asks the kernel to read the
// partition table again.
TEST_F(LoopDevice, OpenedForWritingOnlyToWrite) {
  ASSERT_EQ(run_tool({"strace", "-V"}, tool_output::none).status, 0)
      << "strace is missing: tools/install-deps.sh installs it";
  const struct {
    const char *what;
    std::vector<std::string> args; // before the disks
    std::string keys;
    int closes[2]; // descriptors opened for writing closed, per disk
  } cases[] = {
      {"--list", {"--list"}, "", {0, 0}},
      {"--dry-run", {"--set", "2=w", "--set", "18=w", "--dry-run"}, "", {0, 0}},
      {"editor left at once", {}, "\r", {0, 0}},
      {"--set to the role held", {"--set", "2=r", "--set", "18=r"}, "", {0, 0}},
      {"one change on 0x80", {"--set", "2=w"}, "", {1, 0}},
      {"two changes on 0x80", {"--set", "2=w", "--set", "5=r"}, "", {1, 0}},
      {"a change on 0x81 only", {"--set", "18=w"}, "", {0, 1}},
      {"the editor: two changes on 0x80", {}, "2\rW5\rR\r", {1, 0}},
  };
  for (const bool on_loop : {false, true}) {
    write_disks(images::demo_first_disk(), images::demo_second_disk());
    std::unique_ptr<loop_device> loops[2];
    std::string disk[2] = {hd0(), hd1()};
    if (on_loop) {
      for (int d = 0; d < 2; ++d) {
        loops[d] = std::make_unique<loop_device>(disk[d]);
        ASSERT_FALSE(loops[d]->path().empty()) << loops[d]->failure();
        disk[d] = loops[d]->path();
      }
    }
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (on_loop ? ", loop devices" : ", image files"));
      write_through(disk[0], images::demo_first_disk());
      write_through(disk[1], images::demo_second_disk());
      const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      int wd[2];
      for (int d = 0; d < 2; ++d)
        wd[d] = inotify_add_watch(watch, disk[d].c_str(), IN_CLOSE_WRITE);
      ASSERT_GE(wd[0], 0);
      ASSERT_GE(wd[1], 0);
      const std::string trace = dir.path("calls");
      // A sanitizer's leak check cannot run under strace. -y: each
      // descriptor with the file it has open.
      std::vector<std::string> command = {"env",         "ASAN_OPTIONS=" + traced_asan_options(),
                                          "strace",      "-f",
                                          "-qq",         "-y",
                                          "-e",          "trace=ioctl,open,openat",
                                          "-o",          trace,
                                          zantype_path()};
      command.insert(command.end(), c.args.begin(), c.args.end());
      command.insert(command.end(), {disk[0], disk[1]});
      const std::string keys = dir.path("keys");
      { std::ofstream(keys) << c.keys; }
      const std::string shell = "exec \"$@\" <\"" + keys + "\" >/dev/null 2>&1";
      command.insert(command.begin(), {"sh", "-c", shell, "sh"});
      EXPECT_EQ(run_tool(command, tool_output::none).status, 0);
      int closes[2] = {0, 0};
      alignas(inotify_event) char buffer[4096];
      ssize_t n;
      while ((n = read(watch, buffer, sizeof buffer)) > 0) {
        for (char *at = buffer; at < buffer + n;) {
          const inotify_event *e = reinterpret_cast<const inotify_event *>(at);
          for (int d = 0; d < 2; ++d)
            closes[d] += e->wd == wd[d] && (e->mask & IN_CLOSE_WRITE) != 0;
          at += sizeof(inotify_event) + e->len;
        }
      }
      close(watch);
      // The program's own descriptors opened for writing on each disk, each
      // closed once (by close or at the exit): exactly as many as asked.
      // The watch sees at least those; another test's losetup that tries
      // a loop device of this one before it finds its own adds a close
      // there, so it is no measure of the program alone.
      const std::string calls = file_text(trace);
      for (int d = 0; d < 2; ++d) {
        char *resolved = realpath(disk[d].c_str(), nullptr);
        ASSERT_NE(resolved, nullptr) << disk[d];
        // "openat(AT_FDCWD, "...", O_RDWR|...) = 5</dev/loop3>"
        const std::string opened_on = "<" + std::string(resolved) + ">";
        free(resolved);
        int writers = 0;
        for (const std::string &line : lines_of(calls)) {
          // After the process number of strace -f.
          const size_t call = line.find_first_not_of("0123456789 ");
          const size_t result = line.rfind(") = ");
          writers += line.compare(call, 4, "open") == 0 && result != std::string::npos &&
                     (line.find("O_RDWR") < result || line.find("O_WRONLY") < result) &&
                     line.size() >= opened_on.size() &&
                     line.compare(line.size() - opened_on.size(), opened_on.size(), opened_on) == 0;
        }
        EXPECT_EQ(writers, c.closes[d]) << "disk " << d << "\n" << calls;
        EXPECT_GE(closes[d], c.closes[d]) << "disk " << d;
      }
      EXPECT_EQ(calls.find("BLKRRPART"), std::string::npos) << calls;
      EXPECT_EQ(calls.find("BLKPG"), std::string::npos) << calls;
    }
  }
}

// The sector another program wrote while the editor waited, into the file
// or through a second loop device over it, is what the re-read before the
// write sees: the loop device's cache of the sector read at the start hides
// nothing, the write is refused and the other program's byte stays. A write
// changes sector 0 alone, also while the device's cache holds older copies
// of the sectors after it. A path that names another device by then takes
// no write.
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
  // HD0 named by a symbolic link to the loop device, which another program
  // then points at another loop device (over the same file, as it happens).
  const std::string link = dir.path("disk"), new_link = dir.path("disk.new");
  ASSERT_EQ(symlink(a().c_str(), link.c_str()), 0);
  const auto point_link_elsewhere = [&] {
    ASSERT_EQ(symlink(b().c_str(), new_link.c_str()), 0);
    ASSERT_EQ(rename(new_link.c_str(), link.c_str()), 0);
  };
  const struct {
    const char *what;
    std::function<void()> meddle;
    int exit_code;
    std::string log;
    std::vector<uint8_t> hd0_after;
    std::string disk = "";                // HD0; a() when empty
    std::string told = "another program"; // after "was not written: "
  } cases[] = {
      {"into the file", [&] { write_through(hd0(), other_first); }, 3,
       "unit 4 1\nwrite 0x80 refused: changed by another program\nwrite 0x81 ok\n", changed},
      {"through another loop device", [&] { write_through(b(), other_first); }, 3,
       "unit 4 1\nwrite 0x80 refused: changed by another program\nwrite 0x81 ok\n", changed},
      {"sector 1, cached", cache_then_write_sector_1, 0, "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n",
       kept},
      {"the path pointed at another device", point_link_elsewhere, 3,
       "unit 4 1\nwrite 0x80 refused: replaced\nwrite 0x81 ok\n", images::image_bytes(first_disk()),
       link, "its path names another file now"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    write_disks(first_disk(), second_disk());
    remove(log().c_str());
    const std::string disk = c.disk.empty() ? a() : c.disk;
    const run_result r = run_meddled({"--unit", "D", "--log", log(), disk, hd1()}, c.meddle);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(logged_events(log(), {r.pid}), c.log);
    if (c.exit_code == 3) {
      EXPECT_NE(r.err.find("disk 0x80 (" + disk + ") was not written: " + c.told),
                std::string::npos)
          << r.err;
    }
    EXPECT_EQ(images::read_file(hd0()), c.hd0_after);
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
}

// A read or a write that cannot go past the device's cache (here the
// direct read at the start, or the direct write, is refused with EINVAL)
// goes through the cache, which another reader of the device filled before
// another program changed the file. Its pages are dropped first: the run
// starts from sector 0 as the disk holds it, and the changed bytes go into
// that sector, never into the stale copy, so the other program's byte
// stays; also without the privilege to drop the device's buffers (no
// CAP_SYS_ADMIN), as the pages that nothing has mapped are dropped all the
// same.
TEST_F(LoopDevice, ThroughTheCacheKeepsAnotherProgramsChange) {
  ASSERT_EQ(run_tool({"setpriv", "--version"}, tool_output::none).status, 0)
      << "setpriv is missing: tools/install-deps.sh installs util-linux";
  boot_sector other_first = first_disk();
  other_first.bytes()[0x10] ^= 0xFF; // boot code
  boot_sector expected = first_disk_after_2w();
  expected.bytes()[0x10] = other_first.bytes()[0x10];
  // The run's first read on the device is the direct one at the start, its
  // first write the direct one.
  for (const char *refused : {"pread64", "pwrite64"})
    for (const bool privileged : {true, false}) {
      SCOPED_TRACE(std::string(refused) + (privileged ? ", as root" : ", without CAP_SYS_ADMIN"));
      write_disks(first_disk(), second_disk());
      // Not what an earlier case's run left in the cache.
      const int reader = fill_device_cache(a());
      write_through(hd0(), other_first);
      run_options options;
      options.fault = {refused, "error=EINVAL:when=1", {a()}};
      if (!privileged)
        options.wrapper = {"setpriv", "--bounding-set", "-sys_admin", "--"};
      const run_result r = run_zantype({"--set", "2=w", a(), hd1()}, "", dir, options);
      close(reader);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(image_is(hd0(), expected));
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
    EXPECT_EQ(logged_events(log(), {r.pid}), "");
    EXPECT_TRUE(image_is(hd0(), first_disk()));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
}

// An instance on the file holds the disk against one on a loop device over
// it, and the other way round; the refusal names that instance, whichever
// of the second one's locks it holds, and never the second one itself.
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
    EXPECT_EQ(r.err, "zantype: " + c.second + " is locked by another program: zantype (process " +
                         std::to_string(first) + ")\n");

    close(keys);
    const int status = wait_for_child(first, waiting::deadline_seconds);
    close(out);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(logged_events(log(), {r.pid}), "");
    EXPECT_TRUE(image_is(hd0(), first_disk()));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
}

// Stands in for udev probing the disk at `path` in a burst: a shared lock
// held for 1 to 9 ms (at random), let go and taken again at once, until it
// is killed. Writes a byte to `ready` once the first one is held. The next
// take follows a release after 50 microseconds of the probe's own work (a
// busy wait): flock keeps no queue, and a take within a microsecond of the
// release, on another processor, comes before any waiter the kernel wakes.
pid_t start_prober(const std::string &path, int ready) {
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    _exit(127);
  unsigned seed = static_cast<unsigned>(getpid());
  for (bool first = true;; first = false) {
    if (flock(fd, LOCK_SH) != 0)
      _exit(126);
    if (first && write(ready, "", 1) != 1)
      _exit(125);
    const timespec hold = {0, (1 + rand_r(&seed) % 9) * 1000000L};
    nanosleep(&hold, nullptr);
    flock(fd, LOCK_UN);
    const double released = waiting::now_seconds();
    while (waiting::now_seconds() - released < 50e-6) {
    }
  }
}

// udev probes a disk in a burst of shared locks, one right after another:
// a run waits for the lock within its default bound and meets a release.
// Every one of 1,000 changes, 2=w and 2=r in turn, goes through: status 0
// and the disk holding the role just set.
TEST_F(LoopDevice, ChangesUnderAProberAreNeitherRefusedNorLost) {
  int ready[2];
  ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
  const pid_t prober = start_prober(a(), ready[1]);
  ASSERT_GT(prober, 0);
  close(ready[1]);
  char byte;
  const bool held = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  std::vector<std::string> failures;
  for (int run = 0; held && run < 1000 && failures.size() < 3; ++run) {
    const bool to_w = run % 2 == 0;
    const run_result r = run_zantype({"--set", to_w ? "2=w" : "2=r", a(), hd1()}, "", dir);
    const std::string line =
        to_w ? "partition 2 (0x80 entry 2): 0x50 read-only -> 0x51 write-read\n"
             : "partition 2 (0x80 entry 2): 0x51 write-read -> 0x50 read-only\n";
    if (r.exit_code != 0 || r.out != line ||
        !image_is(hd0(), to_w ? first_disk_after_2w() : first_disk()))
      failures.push_back("run " + std::to_string(run) + ": status " + std::to_string(r.exit_code) +
                         ", " + waiting::printable(r.out + r.err));
  }
  // The prober ran all along: it is still there to be ended.
  EXPECT_EQ(waitpid(prober, nullptr, WNOHANG), 0);
  kill(prober, SIGKILL);
  EXPECT_EQ(waitpid(prober, nullptr, 0), prober);
  ASSERT_TRUE(held) << "the prober took no lock on " << a();
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_TRUE(image_is(hd1(), second_disk()));
}

// A loop device whose offset puts its sector 0 elsewhere in the file is a
// disk of its own: beside the file, or beside another such loop device,
// unless the 512 bytes from each one's offset overlap; an instance on the
// file does not hold it, one on a loop device that shares its sector 0
// does, and a run on the file and it writes each sector where it lies.
TEST_F(LoopDevice, OffsetPutsItsSectorZeroElsewhereInTheFile) {
  constexpr off_t far = 1 << 20;
  constexpr off_t sector = images::sector_size;
  // The file: disk 0x80 at its start, a disk 0x81 at 1 MiB and again one
  // sector after it.
  std::vector<uint8_t> file = images::image_bytes(first_disk(), far + 128 * sector);
  const boot_sector second = second_disk();
  for (const off_t at : {far, far + sector})
    std::copy(second.bytes().begin(), second.bytes().end(), file.begin() + at);
  ASSERT_TRUE(images::write_file(hd0(), file));
  const loop_device at_far(hd0(), false, false, far);
  const loop_device at_far_too(hd0(), false, false, far);
  const loop_device next_sector(hd0(), false, false, far + sector);
  const loop_device half_past_far(hd0(), false, false, far + sector / 2);
  const loop_device half_sector(hd0(), false, false, sector / 2);
  for (const loop_device *loop : {&at_far, &at_far_too, &next_sector, &half_past_far, &half_sector})
    ASSERT_FALSE(loop->path().empty()) << loop->failure();

  // One instance, two names.
  const struct {
    std::string hd0, hd1;
    bool apart;
  } named[] = {
      {hd0(), at_far.path(), true},
      {at_far.path(), next_sector.path(), true},
      {a(), at_far.path(), true},
      {hd0(), half_sector.path(), false},
      {half_sector.path(), a(), false},
      {at_far.path(), at_far_too.path(), false},
      {next_sector.path(), half_past_far.path(), false},
  };
  for (const auto &c : named) {
    SCOPED_TRACE(c.hd0 + " " + c.hd1);
    const run_result r = run_zantype({"--list", c.hd0, c.hd1}, "", dir);
    EXPECT_EQ(r.exit_code, c.apart ? 0 : 2) << r.err;
    EXPECT_EQ(r.err.find("are the same disk") != std::string::npos, !c.apart) << r.err;
    if (c.apart) {
      EXPECT_NE(r.out.find("disk 0x81, 4 entries: " + c.hd1), std::string::npos) << r.out;
    }
  }

  // The file and the loop device at 1 MiB as the two disks: each change
  // goes into its own sector.
  ASSERT_TRUE(images::write_file(hd0(), file));
  const run_result both =
      run_zantype({"--set", "2=w", "--set", "5=r", hd0(), at_far.path()}, "", dir);
  EXPECT_EQ(both.exit_code, 0) << both.err;
  std::vector<uint8_t> after = images::image_bytes(first_disk_after_2w(), file.size());
  std::copy(file.begin() + sector, file.end(), after.begin() + sector);
  after[far + images::entry_offset(1) + 4] = 0x50;
  EXPECT_EQ(images::read_file(hd0(), file.size()), after);
  ASSERT_TRUE(images::write_file(hd0(), file));

  // Two instances: the second is refused when the first holds a name that
  // shares its sector 0, and starts beside it otherwise, also with a third
  // loop device about that shares bytes with both (the one half a sector
  // past 1 MiB). The first is on a disk that starts: only the second one
  // may be at an offset that holds none.
  const struct {
    std::string first, second;
    bool held;
  } instances[] = {
      {hd0(), at_far.path(), false},
      {at_far.path(), hd0(), false},
      {a(), at_far.path(), false},
      {at_far.path(), next_sector.path(), false},
      {hd0(), half_sector.path(), true},
      {a(), half_sector.path(), true},
      {at_far.path(), at_far_too.path(), true},
      {at_far.path(), half_past_far.path(), true},
      {next_sector.path(), half_past_far.path(), true},
  };
  for (const auto &c : instances) {
    SCOPED_TRACE(c.first + " then " + c.second);
    int keys = -1, out = -1;
    const pid_t first = start_zantype({c.first, hd1()}, &keys, &out);
    ASSERT_GT(first, 0);
    std::string seen;
    // The selection prompt is up: the images have been opened and locked.
    EXPECT_TRUE(read_until(out, "\x1b[14;64f", seen));
    const run_result r = run_zantype({"--lock-wait", "0", c.second}, "\r", dir);
    EXPECT_EQ(r.exit_code, c.held ? 2 : 0) << r.err;
    // The entries reach past a loop device of 64 sectors: those warnings
    // are beside the point here.
    std::string err;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
      if (line.find(": warning: ") == std::string::npos)
        err += line + "\n";
    EXPECT_EQ(err, c.held ? "zantype: " + c.second +
                                " is locked by another program: zantype (process " +
                                std::to_string(first) + ")\n"
                          : "");
    close(keys);
    const int status = wait_for_child(first, waiting::deadline_seconds);
    close(out);
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 1);
  }
  EXPECT_EQ(images::read_file(hd0(), file.size()), file);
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
  EXPECT_EQ(logged_events(log(), {r.pid}), "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n");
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

// Loop devices held by a process of their own, which is then killed by
// SIGKILL as a test is at its time-out: the image of LoopPartitions, with
// no device of the test's own.
class LoopDeviceHolder : public LoopPartitions {
protected:
  void SetUp() override { write_image(first_disk()); }
};

// What loop device `device` (/dev/loopN) serves as /sys tells it: empty
// when it serves nothing.
std::string backing_file(const std::string &device) {
  std::ifstream file("/sys/block/" + device.substr(5) + "/loop/backing_file");
  std::string line;
  std::getline(file, line);
  return line;
}

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The loop devices a test makes go with the test however it ends: with
// its last holder (here the killed process), the kernel detaches a device
// and drops its partition devices, and a loop device over another lets
// that one go when it goes itself. The shell tests' devices go so too.
TEST_F(LoopDeviceHolder, DevicesGoWithTheirKilledHolder) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only root can set up a loop device";
  char *resolved = realpath(hd0().c_str(), nullptr);
  ASSERT_NE(resolved, nullptr);
  const std::string image = resolved;
  free(resolved);
  enum class holder { object, object_over_object, object_with_partitions, shell };
  const struct {
    const char *what;
    holder made_by;
  } cases[] = {
      {"loop_device", holder::object},
      {"loop_device over a loop_device", holder::object_over_object},
      {"loop_device with partition devices", holder::object_with_partitions},
      {"hold_loop_device of loop_device.sh", holder::shell},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The holder writes a line for each device, then "ready", and waits.
    int paths[2], never_written[2];
    ASSERT_EQ(pipe2(paths, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(never_written, O_CLOEXEC), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.made_by == holder::shell) {
        dup2(never_written[0], 0);
        dup2(paths[1], 1);
        dup2(paths[1], 2);
        execlp("bash", "bash", "-c",
               "source \"$1\" && hold_loop_device \"$2\" && echo \"$dev\"; echo ready; read -r _",
               "bash", LOOP_DEVICE_SH, hd0().c_str(), static_cast<char *>(nullptr));
        _exit(127);
      }
      std::string said;
      std::vector<std::unique_ptr<loop_device>> held;
      held.push_back(
          std::make_unique<loop_device>(hd0(), false, c.made_by == holder::object_with_partitions));
      if (c.made_by == holder::object_over_object && !held[0]->path().empty())
        held.push_back(std::make_unique<loop_device>(held[0]->path()));
      bool failed = false;
      for (const auto &loop : held) {
        said += loop->failure().empty() ? loop->path() : "failure: " + loop->failure();
        said += "\n";
        failed |= !loop->failure().empty();
      }
      said += "ready\n";
      if (write(paths[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) && !failed)
        for (;;)
          pause();
      held.clear();
      _exit(1);
    }
    close(paths[1]);
    close(never_written[0]);
    std::string seen;
    const bool ready = read_until(paths[0], "ready\n", seen);
    close(paths[0]);
    std::vector<std::string> devices;
    std::istringstream lines(seen);
    for (std::string line; std::getline(lines, line);)
      if (std::regex_match(line, std::regex("/dev/loop[0-9]+")))
        devices.push_back(line);
    const size_t made = c.made_by == holder::object_over_object ? 2 : 1;
    const bool holding = ready && devices.size() == made;
    if (holding) {
      // While the holder lives, each device serves what it was made over.
      EXPECT_EQ(backing_file(devices[0]), image);
      if (made == 2) {
        EXPECT_EQ(backing_file(devices[1]), devices[0]);
      }
      if (c.made_by == holder::object_with_partitions) {
        EXPECT_TRUE(exists(devices[0] + "p1") && exists(devices[0] + "p2"));
      }
    }
    kill(pid, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    close(never_written[1]);
    ASSERT_TRUE(holding) << "the holder said: " << seen;

    // Then each lets go of what it served (its number may serve another
    // test's file by now), and a free device has no partition devices.
    const std::string served[] = {image, made == 2 ? devices[0] : ""};
    for (size_t d = 0; d < made; ++d) {
      const std::string &device = devices[d];
      EXPECT_TRUE(waiting::until([&] {
        const std::string now = backing_file(device);
        return now != served[d] && (!now.empty() || !exists(device + "p1"));
      })) << device
          << " still serves " << backing_file(device);
    }
    const tool_result associated = run_tool({"losetup", "--associated", image}, tool_output::out);
    EXPECT_EQ(associated.status, 0);
    EXPECT_EQ(associated.output, "");
  }
}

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
      // One partition named twice is that partition twice: nothing to
      // explain about its disk.
      {{"--log", log(), partition(1), partition(1)}, 2, ""},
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
    if (c.exit_code == 2 && c.told.empty()) {
      EXPECT_EQ(r.err, "zantype: " + c.args[2] + " and " + c.args[3] +
                           " are the same disk; writing both would overwrite one disk's sector "
                           "with the other's\n");
    } else if (c.exit_code == 2) {
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find("are the same disk (" + c.told + ")"), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, c.told);
      EXPECT_NE(r.out.find("disk 0x81, 4 entries: " + partition(2)), std::string::npos) << r.out;
    }
    EXPECT_EQ(logged_events(log(), {r.pid}), "");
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
  EXPECT_EQ(logged_events(log(), {r.pid}),
            "unit 4 1\nwrite 0x80 refused: changed by another program\nwrite 0x81 ok\n");
  EXPECT_EQ(images::read_file(hd0()), image(other_first));
  EXPECT_TRUE(image_is(hd1(), second_disk()));
}

// udev's own view of a partition's type (ID_PART_ENTRY_TYPE, from its
// probe; the kernel keeps none): probed again after a change, since the
// change closes a descriptor opened for writing on the disk, and as it was
// after a run that changed nothing, which opens the disk for reading alone.
// Needs systemd-udevd installed (tools/install-deps.sh does not install
// it) and running or startable, as root; started here, it is ended again.
TEST_F(LoopPartitions, UdevSeesTheTypeAfterAChange) {
  std::string udevd;
  for (const char *path :
       {"/usr/lib/systemd/systemd-udevd", "/lib/systemd/systemd-udevd", "/usr/sbin/systemd-udevd"})
    if (udevd.empty() && access(path, X_OK) == 0)
      udevd = path;
  if (udevd.empty() || run_tool({"udevadm", "--version"}, tool_output::none).status != 0)
    GTEST_SKIP() << "needs systemd-udevd and udevadm, which are not installed";
  const auto running = [] {
    return run_tool({"udevadm", "control", "--ping"}, tool_output::none).status == 0;
  };
  bool started = false;
  if (!running()) {
    const tool_result r = run_tool({udevd, "--daemon"}, tool_output::out_and_err);
    if (r.status != 0 || !waiting::until(running))
      GTEST_SKIP() << "systemd-udevd could not be started (status " << r.status
                   << "): " << r.output;
    started = true;
  }
  const auto property = [&](const std::string &name) {
    const tool_result r = run_tool(
        {"udevadm", "info", "--query=property", "--name=" + partition(2)}, tool_output::out);
    const std::string key = "\n" + name + "=";
    const std::string text = "\n" + r.output;
    const size_t at = text.find(key);
    return at == std::string::npos
               ? std::string()
               : text.substr(at + key.size(), text.find('\n', at + key.size()) - at - key.size());
  };
  const auto holds = [&](const std::string &type) {
    return waiting::until([&] { return property("ID_PART_ENTRY_TYPE") == type; });
  };
  // The partition as partx added it, probed once.
  run_tool({"udevadm", "trigger", "--action=change", "--settle", partition(2)}, tool_output::none);
  if (property("ID_PART_ENTRY_TYPE") != "0x50") {
    if (started)
      run_tool({"udevadm", "control", "--exit"}, tool_output::none);
    GTEST_SKIP() << "udev does not probe " << partition(2) << " here";
  }
  const struct {
    const char *what;
    std::string set;
    std::string line; // on standard output
  } runs[] = {
      {"a change", "2=w", "partition 2 (0x80 entry 2): 0x50 read-only -> 0x51 write-read\n"},
      {"a run that changed nothing", "2=w",
       "partition 2 (0x80 entry 2): 0x51 write-read -> 0x51 write-read\n"},
  };
  for (const auto &c : runs) {
    SCOPED_TRACE(c.what);
    const run_result r = run_zantype({"--set", c.set, whole(), hd1()}, "", dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.line);
    run_tool({"udevadm", "settle"}, tool_output::none);
    EXPECT_TRUE(holds("0x51")) << property("ID_PART_ENTRY_TYPE");
  }
  if (started)
    run_tool({"udevadm", "control", "--exit"}, tool_output::none);
}

// Every logical sector size on four kinds of disk: an image file that
// --sector-size describes, a loop device with such sectors, a read-only
// one, and a partition of one (entry 2, whose first sector is a disk's). The
// sizes of the editor's screen, of --list and of its JSON document are those
// sfdisk reads from the same table (its sector counts times the sector
// size; sfdisk takes an image file's sectors for 512 bytes, the count is the
// same), up to an entry of 0xFFFFFFFF sectors; --set 2=w changes the one
// type byte of the whole device and of the file behind it, and nothing on
// the read-only device.
class LogicalSectors : public editor_run {
protected:
  enum class kind { image, loop, read_only_loop, partition };

  // Entries 1 to 3 in sectors of the disk: 15 from 1 (ZAN, active), 48
  // from 16 (read-only) and the largest count (write/read).
  static constexpr uint32_t second_start = 16;
  static boot_sector table(uint32_t first_count, uint32_t second_count) {
    boot_sector s = boot_sector::four_entries();
    s.set(1, {0x80, 0x04, first_count}).set_start(1, 1);
    s.set(2, {0x00, 0x50, second_count}).set_start(2, second_start);
    s.set(3, {0x00, 0x51, 0xFFFFFFFF}).set_start(3, 0xFFFFFFFF);
    s.set(4, {}).set_start(4, 0);
    return s;
  }
  // 64 sectors: the table, and at entry 2 a disk of its own.
  static std::vector<uint8_t> image(int sector_bytes) {
    std::vector<uint8_t> bytes = images::image_bytes(table(15, 48), 64 * sector_bytes);
    const boot_sector inner = table(7, 40);
    std::copy(inner.bytes().begin(), inner.bytes().end(),
              bytes.begin() + second_start * sector_bytes);
    return bytes;
  }

  // jq's lines for a JSON file.
  std::string jq(const std::string &filter, const std::string &json) {
    const std::string path = dir.path("document.json");
    EXPECT_TRUE(images::write_file(path, std::vector<uint8_t>(json.begin(), json.end())));
    const tool_result r = run_tool({"jq", "-r", filter, path}, tool_output::out_and_err);
    return r.status == 0 ? r.output : "jq failed: " + r.output;
  }

  // The lines of a text with their words between single blanks: cmp -l
  // pads its columns.
  static std::string single_blanks(const std::string &text) {
    std::istringstream lines(text);
    std::string line, out;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string word, joined;
      while (words >> word)
        joined += (joined.empty() ? "" : " ") + word;
      out += joined + "\n";
    }
    return out;
  }

  // The last blank-separated word of a line.
  static std::string last_word(const std::string &line) {
    std::istringstream words(line);
    std::string word, last;
    while (words >> word)
      last = word;
    return last;
  }

  // One row of the table: the sizes, then the write.
  void check(kind k, int sector_bytes, const std::string &path, off_t sector_zero_at) {
    std::vector<std::string> options;
    if (k == kind::image)
      options = {"--sector-size", std::to_string(sector_bytes)};
    const auto with = [&](std::vector<std::string> args) {
      args.insert(args.begin(), options.begin(), options.end());
      args.push_back(path);
      return args;
    };

    // sfdisk: its sector size, then "entry sectors" for each entry it lists.
    const tool_result table_read = run_tool({"sfdisk", "--json", path}, tool_output::out);
    ASSERT_EQ(table_read.status, 0) << table_read.output;
    const std::string by_sfdisk =
        jq(".partitiontable.sectorsize, (.partitiontable.partitions[] | select(.size > 0) | "
           "\"\\(.node | capture(\"(?<n>[0-9]+)$\").n) \\(.size)\")",
           table_read.output);
    std::istringstream sfdisk_lines(by_sfdisk);
    uint64_t sfdisk_sector = 0;
    ASSERT_TRUE(sfdisk_lines >> sfdisk_sector) << by_sfdisk;
    EXPECT_EQ(sfdisk_sector, k == kind::image ? 512u : static_cast<uint64_t>(sector_bytes));
    std::string sizes; // "entry sectors kbytes" lines
    std::vector<std::string> kbytes;
    for (uint64_t entry, count; sfdisk_lines >> entry >> count;) {
      kbytes.push_back(std::to_string(count * sector_bytes / 1024));
      sizes += std::to_string(entry) + " " + std::to_string(count) + " " + kbytes.back() + "\n";
    }
    ASSERT_EQ(kbytes.size(), 3u) << by_sfdisk;

    const run_result json = run_zantype(with({"--list", "--json"}), "", dir);
    ASSERT_EQ(json.exit_code, 0) << json.err;
    EXPECT_EQ(jq(".disks[0].sector_size, (.disks[0].partitions[] | select(.sectors > 0) | "
                 "\"\\(.entry) \\(.sectors) \\(.kbytes)\")",
                 json.out),
              std::to_string(sector_bytes) + "\n" + sizes);
    const run_result plain = run_zantype(with({"--list"}), "", dir);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    const run_result keyed = run_zantype(with({"--unit", "D"}), "\r", dir);
    EXPECT_EQ(keyed.exit_code, 0) << keyed.err;
    test::screen_model screen;
    screen.feed(keyed.out);
    std::istringstream plain_lines(plain.out);
    std::string line;
    std::getline(plain_lines, line); // the columns' names
    std::getline(plain_lines, line); // the disk
    for (size_t e = 0; e < kbytes.size(); ++e) {
      SCOPED_TRACE("entry " + std::to_string(e + 1));
      ASSERT_TRUE(std::getline(plain_lines, line)) << plain.out;
      EXPECT_EQ(last_word(line), kbytes[e]) << line;
      EXPECT_EQ(last_word(screen.row(3 + static_cast<int>(e))), kbytes[e]) << screen.text();
    }

    // A device has its own sector size: another one given is refused, in
    // the listing as in the editor, before anything is shown.
    if (k != kind::image) {
      const std::string other = sector_bytes == 512 ? "4096" : "512";
      for (const std::vector<std::string> &args :
           {std::vector<std::string>{"--list", "--sector-size", other, path},
            std::vector<std::string>{"--sector-size", other, "--unit", "D", path}}) {
        const run_result r = run_zantype(args, "\r", dir);
        EXPECT_EQ(r.exit_code, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_EQ(r.err, "zantype: " + path + ": a block device of " +
                             std::to_string(sector_bytes) + "-byte sectors, not the " + other +
                             " of --sector-size\n")
            << args[0];
      }
      const run_result same =
          run_zantype({"--list", "--sector-size", std::to_string(sector_bytes), path}, "", dir);
      EXPECT_EQ(same.exit_code, 0) << same.err;
      EXPECT_EQ(same.out, plain.out);
    }

    // The write, as cmp sees the device and the file behind it.
    const std::string device_before = dir.path("device.before");
    const std::string file_before = dir.path("file.before");
    // Whole: the image is 64 of its sectors long.
    const size_t whole = 64 * static_cast<size_t>(sector_bytes);
    ASSERT_TRUE(images::write_file(device_before, images::read_file(path, whole)));
    ASSERT_TRUE(images::write_file(file_before, images::read_file(hd0(), whole)));
    const run_result set = run_zantype(with({"--set", "2=w"}), "", dir);
    const tool_result device_cmp =
        run_tool({"cmp", "-l", device_before, path}, tool_output::out_and_err);
    const tool_result file_cmp =
        run_tool({"cmp", "-l", file_before, hd0()}, tool_output::out_and_err);
    // The type byte of entry 2 (0x1CE + 4), 1-based, 0x50 to 0x51 in octal.
    const auto changed_at = [](off_t at) { return std::to_string(at + 0x1D2 + 1) + " 120 121\n"; };
    if (k == kind::read_only_loop) {
      EXPECT_EQ(set.exit_code, 2);
      EXPECT_NE(set.err.find("could not be written: Read-only file system; nothing was changed"),
                std::string::npos)
          << set.err;
      EXPECT_EQ(device_cmp.status, 0) << device_cmp.output;
      EXPECT_EQ(file_cmp.status, 0) << file_cmp.output;
    } else {
      EXPECT_EQ(set.exit_code, 0) << set.err;
      EXPECT_EQ(single_blanks(device_cmp.output), changed_at(0));
      EXPECT_EQ(single_blanks(file_cmp.output), changed_at(sector_zero_at));
    }
  }
};

TEST_F(LogicalSectors, SizesAsSfdiskReadsThemAndOneTypeByteWritten) {
  ASSERT_EQ(run_tool({"jq", "--version"}, tool_output::none).status, 0)
      << "jq is missing: tools/install-deps.sh installs it";
  std::string not_run;
  const struct {
    kind k;
    const char *name;
  } kinds[] = {{kind::image, "image file with --sector-size"},
               {kind::loop, "loop device"},
               {kind::read_only_loop, "read-only loop device"},
               {kind::partition, "partition of a loop device"}};
  for (const int sector_bytes : {512, 1024, 2048, 4096}) {
    for (const auto &c : kinds) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(sector_bytes) + "-byte sectors");
      ASSERT_TRUE(images::write_file(hd0(), image(sector_bytes)));
      if (c.k == kind::image) {
        check(c.k, sector_bytes, hd0(), 0);
        continue;
      }
      const bool partition = c.k == kind::partition;
      const loop_device loop(hd0(), c.k == kind::read_only_loop, partition, 0, sector_bytes,
                             partition ? 2 : 0);
      if (loop.path().empty() || !loop.failure().empty()) {
        not_run += std::string("\n  ") + c.name + ", " + std::to_string(sector_bytes) +
                   "-byte sectors: " + loop.failure();
        continue;
      }
      if (partition)
        check(c.k, sector_bytes, loop.path() + "p2", second_start * sector_bytes);
      else
        check(c.k, sector_bytes, loop.path(), 0);
    }
  }
  if (!not_run.empty())
    GTEST_SKIP() << "needs loop devices; not run:" << not_run;
}

} // namespace
} // namespace e2e
