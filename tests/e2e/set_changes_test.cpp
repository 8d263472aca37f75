// zantype --set and --dry-run: each scripted run against the keyed session
// that types the same answers, the refusals, and a dry run against the run
// that then writes.
#include "e2e_fixture.h"
#include "loop_device.h"
#include "watched_process.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

using images::boot_sector;

namespace e2e {
namespace {

// Disk 0x80 of 4 entries: the active ZAN partition 1, read-only 2, an
// inactive ZAN partition 3, an extended partition 4.
boot_sector four_first() {
  boot_sector s = boot_sector::four_entries();
  s.set(1, {0x80, 0x04, 409600}).set(2, {0x00, 0x50, 20480});
  s.set(3, {0x00, 0x01, 8190}).set(4, {0x00, 0x05, 2000000});
  return s;
}

// Disk 0x81 of 4 entries: write/read 5, the disk's own active entry 6, a
// foreign type at 7, an empty entry 8.
boot_sector four_second() {
  boot_sector s = boot_sector::four_entries();
  s.set(1, {0x00, 0x51, 1000}).set(2, {0x80, 0x04, 300}).set(3, {0x00, 0x83, 10});
  return s;
}

boot_sector sixteen_first() {
  boot_sector s = boot_sector::sixteen_entries();
  s.set(1, {0x80, 0x04, 409600}).set(2, {0x00, 0x50, 20480}).set(3, {0x00, 0x01, 8190});
  s.set(5, {0x00, 0x51, 30000}).set(10, {0x00, 0x50, 64});
  return s;
}

boot_sector sixteen_second() {
  boot_sector s = boot_sector::sixteen_entries();
  s.set(1, {0x00, 0x51, 1000}).set(2, {0x00, 0x50, 99}).set(14, {0x00, 0x50, 5});
  return s;
}

// No partition 1 to 4 is active: a move asks nothing about an old one.
boot_sector four_without_active() {
  boot_sector s = boot_sector::four_entries();
  s.set(1, {0x00, 0x04, 409600}).set(2, {0x00, 0x50, 20480});
  return s;
}

// The active ZAN partition is entry 4, the last partition of a disk alone.
boot_sector zan_last() {
  boot_sector s = boot_sector::four_entries();
  s.set(1, {0x00, 0x01, 8190}).set(2, {0x00, 0x50, 20480}).set(4, {0x80, 0x04, 409600});
  return s;
}

// The active entry is a read-only partition: a move leaves its type.
boot_sector read_only_active() {
  boot_sector s = boot_sector::four_entries();
  s.set(1, {0x80, 0x50, 409600}).set(2, {0x00, 0x04, 20480});
  return s;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class set_run : public editor_run {
protected:
  // The disks under `name`, written afresh.
  struct disks {
    std::string hd0, hd1, log;
  };
  // With one_disk only HD0 is named: hd1 stays empty. With short_second
  // HD1 holds only the first 100 bytes of `second`.
  disks fresh(const std::string &name, const boot_sector &first, const boot_sector &second,
              bool one_disk = false, bool short_second = false) {
    disks d{dir.path(name + "0.img"), one_disk ? "" : dir.path(name + "1.img"),
            dir.path(name + ".log")};
    EXPECT_TRUE(images::write_image(d.hd0, first));
    if (!one_disk) {
      EXPECT_TRUE(short_second ? images::write_file(d.hd1, images::image_bytes(second, 100))
                               : images::write_image(d.hd1, second));
    }
    unlink(d.log.c_str());
    return d;
  }
  static std::vector<std::string> common(char unit, const disks &d) {
    std::vector<std::string> args;
    if (unit != 0)
      args = {"--unit", std::string(1, unit)};
    args = joined(args, {"--log", d.log, d.hd0});
    if (!d.hd1.empty())
      args.push_back(d.hd1);
    return args;
  }
};

struct set_case {
  const char *name;
  boot_sector first, second;
  std::vector<std::string> set; // --set ... [--demote-to ...]
  std::string keys;             // what the operator types for the same
  char unit;                    // 0: no unit driver answers
  std::string out;
  // strace's fault at fsync: "error=EIO" fails every sector write there,
  // "error=EIO:when=1" the first; empty: none.
  std::string fsync_fault = "";
  int status = 0;
  bool one_disk = false;     // HD0 alone
  bool short_second = false; // HD1 ends before its 512th byte: left out
  // --set's standard error, with HD0 and HD1 for the paths.
  std::string err = "";
};

const std::vector<set_case> &set_cases() {
  static const std::vector<set_case> cases = {
      {"a ZAN partition made read-only, unit driver at D:",
       four_first(),
       four_second(),
       {"--set", "3=read-only"},
       "3R\r",
       'D',
       "partition 3 (0x80 entry 3): 0x01 zan -> 0x50 read-only\n"},
      {"the active entry of disk 0x81 made write/read, no unit driver",
       four_first(),
       four_second(),
       {"--set", "6=W"},
       "6W\r",
       0,
       "partition 6 (0x81 entry 2): 0x04 zan (active) -> 0x51 write-read\n"},
      {"a ZAN move, the old one demoted to write/read",
       four_first(),
       four_second(),
       {"--set", "3=zan", "--demote-to", "write-read"},
       "3DW\r",
       'D',
       "partition 3 (0x80 entry 3): 0x01 zan -> 0x04 zan (active)\n"
       "partition 1 (0x80 entry 1): 0x04 zan (active) -> 0x51 write-read\n"},
      {"two changes in one run",
       four_first(),
       four_second(),
       {"--set", "5=R", "--set", "2=w"},
       "5R2W\r",
       0,
       "partition 5 (0x81 entry 1): 0x51 write-read -> 0x50 read-only\n"
       "partition 2 (0x80 entry 2): 0x50 read-only -> 0x51 write-read\n"},
      {"4+16: numbers typed with RETURN",
       four_first(),
       sixteen_second(),
       {"--set", "5=r", "--set", "18=w"},
       "5\rR18\rW\r",
       'D',
       "partition 5 (0x81 entry 1): 0x51 write-read -> 0x50 read-only\n"
       "partition 18 (0x81 entry 14): 0x50 read-only -> 0x51 write-read\n"},
      {"16+16: a move, then a change on disk 0x81",
       sixteen_first(),
       sixteen_second(),
       {"--set", "2=d", "--demote-to", "r", "--set", "30=w"},
       "2\rDR30\rW\r",
       'D',
       "partition 2 (0x80 entry 2): 0x50 read-only -> 0x01 zan (active)\n"
       "partition 1 (0x80 entry 1): 0x04 zan (active) -> 0x50 read-only\n"
       "partition 30 (0x81 entry 14): 0x50 read-only -> 0x51 write-read\n"},
      {"a move without an old ZAN partition needs no --demote-to",
       four_without_active(),
       four_second(),
       {"--set", "1=zan"},
       "1D\r",
       'E',
       "partition 1 (0x80 entry 1): 0x04 zan -> 0x04 zan (active)\n"},
      {"a read-only partition made read-only again changes nothing",
       four_first(),
       four_second(),
       {"--set", "2=r"},
       "2R\r",
       'D',
       "partition 2 (0x80 entry 2): 0x50 read-only -> 0x50 read-only (unchanged)\n"},
      {"16+4: a change on each disk, numbers typed with RETURN",
       sixteen_first(),
       four_second(),
       {"--set", "17=r", "--set", "10=w"},
       "17\rR10\rW\r",
       'D',
       "partition 17 (0x81 entry 1): 0x51 write-read -> 0x50 read-only\n"
       "partition 10 (0x80 entry 10): 0x50 read-only -> 0x51 write-read\n"},
      {"one disk of 4 entries: a move, keys without RETURN",
       four_first(),
       four_second(),
       {"--set", "2=zan", "--demote-to", "r", "--set", "3=w"},
       "2DR3W\r",
       'D',
       "partition 2 (0x80 entry 2): 0x50 read-only -> 0x01 zan (active)\n"
       "partition 1 (0x80 entry 1): 0x04 zan (active) -> 0x50 read-only\n"
       "partition 3 (0x80 entry 3): 0x01 zan -> 0x51 write-read\n",
       "",
       0,
       true},
      {"one disk of 16 entries",
       sixteen_first(),
       four_second(),
       {"--set", "5=r"},
       "5\rR\r",
       0,
       "partition 5 (0x80 entry 5): 0x51 write-read -> 0x50 read-only\n",
       "",
       0,
       true},
      {"partition 4 is the last of disk 0x80",
       four_first().set(4, {0x00, 0x50, 100}),
       four_second(),
       {"--set", "4=w"},
       "4W\r",
       'D',
       "partition 4 (0x80 entry 4): 0x50 read-only -> 0x51 write-read\n"},
      {"partition 16 is the last of disk 0x80",
       sixteen_first().set(16, {0x00, 0x51, 77}),
       sixteen_second(),
       {"--set", "16=r"},
       "16\rR\r",
       'D',
       "partition 16 (0x80 entry 16): 0x51 write-read -> 0x50 read-only\n"},
      {"a move from an active read-only partition, which keeps its type",
       read_only_active(),
       four_second(),
       {"--set", "2=zan", "--demote-to", "r"},
       "2DR\r",
       'D',
       "partition 2 (0x80 entry 2): 0x04 zan -> 0x04 zan (active)\n"
       "partition 1 (0x80 entry 1): 0x50 read-only (active) -> 0x50 read-only\n"},
      {"a ZAN move clears the other active entries among 1 to 4, their types kept",
       four_first().set(3, {0x80, 0x01, 8190}),
       four_second(),
       {"--set", "2=zan", "--demote-to", "r"},
       "2DR\r",
       'D',
       "partition 2 (0x80 entry 2): 0x50 read-only -> 0x04 zan (active)\n"
       "partition 1 (0x80 entry 1): 0x04 zan (active) -> 0x04 zan\n"
       "partition 3 (0x80 entry 3): 0x01 zan (active) -> 0x50 read-only\n"},
      {"the old ZAN partition is the last partition",
       zan_last(),
       four_second(),
       {"--set", "1=zan", "--demote-to", "r"},
       "1DR\r",
       'D',
       "partition 1 (0x80 entry 1): 0x01 zan -> 0x04 zan (active)\n"
       "partition 4 (0x80 entry 4): 0x04 zan (active) -> 0x50 read-only\n",
       "",
       0,
       true},
      {"HD1 shorter than a sector is left out, and no change of it is seen",
       four_first(),
       four_second(),
       {"--set", "2=w"},
       "2W\r",
       'D',
       "partition 2 (0x80 entry 2): 0x50 read-only -> 0x51 write-read\n",
       "",
       0,
       false,
       true},
      {"a write that fails",
       four_first(),
       four_second(),
       {"--set", "5=r"},
       "5R\r",
       'D',
       "partition 5 (0x81 entry 1): 0x51 write-read -> 0x50 read-only\n",
       "error=EIO",
       3,
       false,
       false,
       // Disk 0x80 holds the bytes of its write already: only 0x81's goes out.
       "zantype: disk 0x81 (HD1): the write of sector 0 failed: Input/output error; it may not "
       "hold the changes\nzantype: disk 0x80 (HD0) holds its changes\n"},
      {"a move after a failed write restarts: the latest writes went through",
       four_first(),
       four_second(),
       {"--set", "5=r", "--set", "3=zan", "--demote-to", "r"},
       "5R3DR\r",
       'D',
       "partition 5 (0x81 entry 1): 0x51 write-read -> 0x50 read-only\n"
       "partition 3 (0x80 entry 3): 0x01 zan -> 0x04 zan (active)\n"
       "partition 1 (0x80 entry 1): 0x04 zan (active) -> 0x50 read-only\n",
       "error=EIO:when=1"},
  };
  return cases;
}

using SetChanges = set_run;

// Images, log and exit status as after the keyed session.
TEST_F(SetChanges, AsTheKeyedSessionTypingTheSameAnswers) {
  for (const set_case &c : set_cases()) {
    SCOPED_TRACE(c.name);
    const disks keyed = fresh("keyed", c.first, c.second, c.one_disk, c.short_second);
    const disks set = fresh("set", c.first, c.second, c.one_disk, c.short_second);
    run_options options;
    if (!c.fsync_fault.empty())
      options.fault = {"fsync", c.fsync_fault};
    const run_result by_keys = run_zantype(common(c.unit, keyed), c.keys, dir, options);
    const run_result by_set = run_zantype(joined(c.set, common(c.unit, set)), "", dir, options);

    // No screen shows why a write failed: standard error names the disk.
    std::string failed_writes = c.err;
    for (const auto &[name, path] : {std::pair{"HD0", set.hd0}, std::pair{"HD1", set.hd1}})
      for (size_t at; (at = failed_writes.find(name)) != std::string::npos;)
        failed_writes.replace(at, 3, path);
    EXPECT_EQ(by_set.err, failed_writes);
    EXPECT_EQ(by_set.out, c.out);
    ASSERT_TRUE(by_keys.exited && by_set.exited);
    EXPECT_EQ(by_set.exit_code, by_keys.exit_code);
    EXPECT_EQ(by_set.exit_code, c.status);
    EXPECT_EQ(images::read_file(set.hd0), images::read_file(keyed.hd0));
    if (!c.one_disk) {
      EXPECT_EQ(images::read_file(set.hd1), images::read_file(keyed.hd1));
    }
    const std::string set_events = logged_events(set.log, {by_set.pid});
    EXPECT_EQ(set_events, logged_events(keyed.log, {by_keys.pid}));
    // Every case writes the sectors.
    EXPECT_NE(set_events.find(c.status == 3 ? "write 0x81 error\n" : "write 0x80 ok\n"),
              std::string::npos);
  }
}

// --backup through the same session: the sectors as read at the start, in
// the same files as after the keyed session; a dry run makes none. In a
// folder by disk and time, also when the keyed run, the dry run and --set
// share one folder: each real run adds its own two files.
TEST_F(SetChanges, BackupAsInTheKeyedSession) {
  const std::string one = dir.path("one") + "/";
  const struct {
    const char *what;
    std::string keyed, dry, set; // --backup of each run
  } places[] = {
      {"prefixes", dir.path("k"), dir.path("n"), dir.path("s")},
      {"folders", dir.path("kf") + "/", dir.path("nf") + "/", dir.path("sf") + "/"},
      {"one folder", one, one, one},
  };
  for (const auto &c : places) {
    SCOPED_TRACE(c.what);
    for (const std::string &value : {c.keyed, c.dry, c.set})
      if (value.back() == '/')
        mkdir(value.c_str(), 0755);
    const disks keyed = fresh("keyed", four_first(), four_second());
    const disks set = fresh("set", four_first(), four_second());
    time_t from = wall_clock_seconds();
    std::set<std::string> before = folder_files(backup_folder(c.keyed));
    const run_result by_keys =
        run_zantype(joined({"--backup", c.keyed}, common('D', keyed)), "3DW\r", dir);
    const std::array<std::string, 2> k =
        made_backups(c.keyed, before, from, wall_clock_seconds(), by_keys.pid);
    before = folder_files(backup_folder(c.dry));
    const run_result dry =
        run_zantype(joined({"--set", "3=zan", "--demote-to", "w", "--dry-run", "--backup", c.dry},
                           common('D', set)),
                    "", dir);
    EXPECT_EQ(folder_files(backup_folder(c.dry)), before) << "a dry run made a backup";
    from = wall_clock_seconds();
    const run_result by_set = run_zantype(
        joined({"--set", "3=zan", "--demote-to", "w", "--backup", c.set}, common('D', set)), "",
        dir);
    const std::array<std::string, 2> s =
        made_backups(c.set, before, from, wall_clock_seconds(), by_set.pid);
    EXPECT_EQ(by_keys.exit_code, 0);
    EXPECT_EQ(dry.exit_code, 0);
    EXPECT_EQ(by_set.exit_code, 0);
    ASSERT_FALSE(k[0].empty() || s[0].empty());
    for (int d = 0; d < 2; ++d) {
      SCOPED_TRACE(s[d]);
      EXPECT_NE(s[d], k[d]);
      EXPECT_FALSE(images::read_file(s[d]).empty());
      EXPECT_EQ(images::read_file(s[d]), images::read_file(k[d]));
    }
    EXPECT_EQ(images::read_file(s[0]), images::image_bytes(four_first(), images::sector_size));
    EXPECT_EQ(images::read_file(set.hd0), images::read_file(keyed.hd0));
  }
}

struct refusal {
  const char *name;
  boot_sector first, second;
  std::vector<std::string> set;
  std::string message; // after "zantype: "
};

TEST_F(SetChanges, RefusedBeforeAnythingIsWritten) {
  const std::vector<refusal> cases = {
      {"extended",
       four_first(),
       four_second(),
       {"--set", "4=zan"},
       "--set 4=zan: partition 4 is an extended partition and cannot be changed"},
      {"foreign type",
       four_first(),
       four_second(),
       {"--set", "7=r"},
       "--set 7=r: partition 7 is of type 0x83 and cannot be changed"},
      {"empty entry",
       four_first(),
       four_second(),
       {"--set", "8=w"},
       "--set 8=w: partition 8 is an empty entry and cannot be changed"},
      {"beyond the count",
       four_first(),
       four_second(),
       {"--set", "9=r"},
       "--set 9=r: there is no partition 9: the disks hold 8 partitions"},
      {"no single key for it",
       four_first(),
       four_second(),
       {"--set", "12=r"},
       "--set 12=r: there is no partition 12: the disks hold 8 partitions"},
      {"zero",
       four_first(),
       four_second(),
       {"--set", "0=r"},
       "--set 0=r: there is no partition 0: the disks hold 8 partitions"},
      {"ZAN beyond 4",
       four_first(),
       four_second(),
       {"--set", "5=zan"},
       "--set 5=zan: only partitions 1 to 4 can be the ZAN partition"},
      {"ZAN already, beside another active entry",
       four_first().set(3, {0x80, 0x01, 8190}),
       four_second(),
       {"--set", "1=D"},
       "--set 1=D: partition 1 is the ZAN partition already, but partition 3 is active too: a "
       "ZAN move to another of partitions 1 to 4, then back, leaves one active entry"},
      {"move without --demote-to",
       four_first(),
       four_second(),
       {"--set", "3=zan"},
       "--set 3=zan: partition 3 becomes the ZAN partition in place of partition 1: --demote-to "
       "read-only or write-read says what partition 1 becomes"},
      {"the active ZAN partition made write/read",
       four_first(),
       four_second(),
       {"--set", "1=w"},
       "--set 1=w: partition 1 is the ZAN partition: make another of partitions 1 to 4 the ZAN "
       "partition instead (--set M=zan --demote-to write-read)"},
      {"a change written at once, then a refused one",
       four_first(),
       four_second(),
       {"--set", "2=w", "--set", "4=r"},
       "--set 4=r: partition 4 is an extended partition and cannot be changed"},
      {"HD1 left out: a partition beyond disk 0x80",
       four_first(),
       boot_sector(0x12, 0x34),
       {"--set", "6=r"},
       "--set 6=r: there is no partition 6: disk 0x80 holds 4 partitions, and disk 0x81 (" +
           dir.path("refused1.img") +
           ") was left out: not a ZAN disk: neither 0x55AA nor 0x60AA at offset 0xFC (the bytes "
           "there: 12 34; a standard MBR has only 0x55AA at 0x1FE)"},
      {"32 partitions: beyond the count",
       sixteen_first(),
       sixteen_second(),
       {"--set", "33=w"},
       "--set 33=w: there is no partition 33: the disks hold 32 partitions"},
      {"32 partitions: ZAN on disk 0x81",
       sixteen_first(),
       sixteen_second(),
       {"--set", "17=zan"},
       "--set 17=zan: only partitions 1 to 4 can be the ZAN partition"},
  };
  for (const refusal &c : cases) {
    for (const bool dry : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (dry ? ", dry run" : ""));
      const disks d = fresh("refused", c.first, c.second);
      std::vector<std::string> args = c.set;
      if (dry)
        args.push_back("--dry-run");
      const run_result r = run_zantype(joined(args, common('D', d)), "", dir);
      ASSERT_TRUE(r.exited);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.err, "zantype: " + c.message + "\n");
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(image_is(d.hd0, c.first));
      EXPECT_TRUE(image_is(d.hd1, c.second));
      struct stat log_st;
      EXPECT_NE(stat(d.log.c_str(), &log_st), 0) << "a refused run left a log";
    }
  }
}

// The program is held at the end of the first, second or third read of disk
// 0x81 (at the start, at the check before the first write, at the check
// before its own write) while another program changes a type byte of it.
// Whatever the moment, that byte stays, and a run that wrote anything never
// ends with 2 ("nothing written").
TEST_F(SetChanges, DisksChangedDuringTheRunKeepTheOtherProgramsByte) {
  // The type of entry 3, which the run does not touch, on either disk.
  const size_t type_of_entry_3 = images::entry_offset(3) + 4;
  ASSERT_EQ(four_second().bytes()[type_of_entry_3], 0x83);
  ASSERT_EQ(four_first().bytes()[type_of_entry_3], 0x01);
  enum class meddle { byte, replaced, removed };
  const struct {
    int disk; // 0 or 1: the disk the other program meddles with
    meddle what;
    int read; // held at the end of this read of that disk
    int status;
    // The disk is a loop device over its image: it is read past the
    // device's cache and written a logical block at a time, read again
    // just before the write; the run is held at the start of that read.
    bool loop = false;
  } cases[] = {
      // After the start's read: the rehearsal ran on the old sector, nothing
      // is done. After the check before the first write: that write goes
      // out, disk 0x81's own check refuses its write. After that check: only
      // the bytes of the change go out, beside the other program's.
      {1, meddle::byte, 1, 2},
      {1, meddle::byte, 2, 3},
      {1, meddle::byte, 3, 0},
      // Disk 0x80 holds no change of this run; its write-back still checks.
      {0, meddle::byte, 1, 2},
      {0, meddle::byte, 2, 3},
      {0, meddle::byte, 3, 0},
      // A path renamed over or removed after the start names no disk this
      // run read: refused before anything is done.
      {1, meddle::replaced, 1, 2},
      {1, meddle::removed, 1, 2},
      {0, meddle::replaced, 1, 2},
      {1, meddle::byte, 4, 0, true},
  };
  for (const auto &c : cases) {
    const char *const what[] = {"a byte", "replaced", "removed"};
    SCOPED_TRACE(std::string(what[static_cast<int>(c.what)]) + " after read " +
                 std::to_string(c.read) + " of disk 0x8" + std::to_string(c.disk) +
                 (c.loop ? ", a loop device" : ""));
    const disks d = fresh("held", four_first(), four_second());
    const std::string meddled = c.disk == 0 ? d.hd0 : d.hd1;
    // The run's disk 0x81: the image, or a loop device over it.
    disks named = d;
    std::unique_ptr<loop_device> loop;
    if (c.loop) {
      loop = std::make_unique<loop_device>(d.hd1);
      if (loop->path().empty()) {
        std::printf("loop device: %s; not tried\n", loop->failure().c_str());
        continue;
      }
      named.hd1 = loop->path();
    }
    const std::string held_disk = c.loop ? named.hd1 : meddled;
    const std::string backup = dir.path("saved");
    for (const char *suffix : {"-0x80.bin", "-0x81.bin"})
      unlink((backup + suffix).c_str());
    folder_watch watch(dir.path(""), IN_ACCESS);
    const std::string trace = dir.path("trace");
    unlink(trace.c_str());
    const std::string err_path = dir.path("stderr");
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int keys = -1, out = -1;
    const pid_t pid = start_zantype(
        joined({"--set", "5=r", "--backup", backup}, common('D', named)), &keys, &out, false, err,
        c.loop ? held_before("pread64", c.read, held_disk, trace)
               : held_after("pread64", c.read, held_disk));
    close(err);
    close(keys);
    ASSERT_GT(pid, 0);
    // The program is held at the end of that read until the disk is
    // meddled with; the reads before it went on at once.
    if (!c.loop) {
      EXPECT_TRUE(watch.wait_for(c.disk == 0 ? "held0.img" : "held1.img", c.read));
    } else {
      // The reads before it have returned: their lines are whole.
      EXPECT_TRUE(waiting::until([&] {
        const std::string text = file_text(trace);
        int returned = 0;
        for (size_t at = 0; (at = text.find(") = ", at)) != std::string::npos; ++at)
          ++returned;
        return returned == c.read - 1;
      })) << file_text(trace);
    }
    const ::testing::AssertionResult held = comes_to(
        pid, [](const process_view &v) { return is_held_in(v, SYS_pread64); },
        "held at the end of its read");
    EXPECT_TRUE(held);
    if (held && c.what == meddle::byte) {
      std::fstream f(meddled, std::ios::binary | std::ios::in | std::ios::out);
      f.seekp(static_cast<std::streamoff>(type_of_entry_3));
      f.put(static_cast<char>(0x06));
    }
    if (held && c.what == meddle::replaced) {
      const std::string other = dir.path("other.img");
      ASSERT_TRUE(images::write_image(other, c.disk == 0 ? four_first() : four_second()));
      ASSERT_EQ(rename(other.c_str(), meddled.c_str()), 0);
    }
    if (held && c.what == meddle::removed) {
      ASSERT_EQ(unlink(meddled.c_str()), 0);
    }
    EXPECT_TRUE(let_go(pid));
    std::string shown;
    read_to_end(out, shown);
    close(out);
    const int status = wait_for_child(pid, waiting::deadline_seconds);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string log = logged_events(d.log, {pid}), err_text = file_text(err_path);
    EXPECT_EQ(WEXITSTATUS(status), c.status) << log << err_text;
    if (c.what == meddle::byte) {
      const std::vector<uint8_t> now = images::read_file(meddled);
      EXPECT_EQ(now[type_of_entry_3], 0x06) << "the other program's byte was written over";
    }
    struct stat st;
    if (c.status == 2) {
      EXPECT_EQ(log, "");
      EXPECT_TRUE(
          image_is(c.disk == 1 ? d.hd0 : d.hd1, c.disk == 1 ? four_first() : four_second()));
      EXPECT_NE(err_text.find(c.what == meddle::byte
                                  ? "the disks changed since the rehearsal"
                                  : "disk 0x8" + std::to_string(c.disk) + " (" + meddled +
                                        ") could not be written: its path names another file now"),
                std::string::npos)
          << err_text;
      // The backups held what the rehearsal ran on: none is left.
      for (const char *suffix : {"-0x80.bin", "-0x81.bin"})
        EXPECT_NE(stat((backup + suffix).c_str(), &st), 0) << suffix << " left behind";
    }
    if (c.status == 3) {
      // Whole: a write the program refused itself has no errno to tell.
      const std::string refused = "refused: changed by another program\n";
      const std::string refused_disk = c.disk == 1 ? "0x81 (" + d.hd1 : "0x80 (" + d.hd0;
      const std::string other_disk = c.disk == 1 ? "0x80 (" + d.hd0 : "0x81 (" + d.hd1;
      EXPECT_EQ(log, c.disk == 1 ? "unit 5 0\nwrite 0x80 ok\nwrite 0x81 " + refused
                                 : "unit 5 0\nwrite 0x80 " + refused + "write 0x81 ok\n");
      EXPECT_EQ(err_text, "zantype: disk " + refused_disk +
                              ") was not written: another program changed its sector 0 since "
                              "this run read it\nzantype: disk " +
                              other_disk + ") holds its changes\n");
    }
    if (c.status == 0) {
      EXPECT_EQ(images::read_file(d.hd1)[images::entry_offset(1) + 4], 0x50);
      EXPECT_EQ(stat((backup + "-0x81.bin").c_str(), &st), 0) << "no backup";
    }
  }
}

// A script reads standard error: --set tells a disk 0x80 it cannot start
// from in one English line, the file and the reason as --list gives them
// after the editor's German text, and for a failed read the device error
// the screen would show.
TEST_F(SetChanges, FailedStartTellsTheEditorsReason) {
  const disks d = fresh("start", four_first(), four_second());
  ASSERT_TRUE(images::write_image(d.hd0, boot_sector(0x12, 0x34)));
  const std::string short_image = dir.path("short.img");
  std::ofstream(short_image, std::ios::binary) << std::string(100, '\0');
  const disks readable = fresh("readable", four_first(), four_second());
  // Every read of the image fails, or only the first (the one the editor
  // starts from): the look after it finds the disk readable.
  const strace_fault every_read{"pread64", "error=EIO", {readable.hd0}};
  const strace_fault first_read{"pread64", "error=EIO:when=1", {readable.hd0}};
  const struct {
    const char *what;
    std::string hd0;
    strace_fault fault;
    std::string reason; // what --list and --set say of the file in English
    std::string device; // what --set adds for a failed read
  } cases[] = {
      {"unknown marker",
       d.hd0,
       {},
       "not a ZAN disk: neither 0x55AA nor 0x60AA at offset 0xFC (the bytes there: 12 34; a "
       "standard MBR has only 0x55AA at 0x1FE); for an image made for ZAN see EXAMPLES in "
       "zantype(8)",
       ""},
      {"missing file",
       dir.path("no-such.img"),
       {},
       "No such file or directory",
       "; device error 2 (device not ready), extended error 21, class 8, action 7, locus 2"},
      {"no file",
       "/dev/null",
       {},
       "neither a file nor a block device",
       "; device error 7 (unknown medium type), extended error 26, class 9, action 4, locus 2"},
      {"short image",
       short_image,
       {},
       "shorter than one sector (512 bytes)",
       "; device error 8 (sector not found), extended error 27, class 11, action 4, locus 2"},
      {"every read fails", readable.hd0, every_read, "Input/output error",
       "; device error 11 (read fault), extended error 30, class 5, action 4, locus 2"},
      // The reason is the one the image got at its first read, though a
      // fresh look would read the sector whole.
      {"first read fails", readable.hd0, first_read, "Input/output error",
       "; device error 11 (read fault), extended error 30, class 5, action 4, locus 2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    run_options options;
    options.fault = c.fault;
    const std::string told = "zantype: " + c.hd0 + ": ";
    const run_result list = run_zantype({"--list", c.hd0, d.hd1}, "", dir, options);
    EXPECT_EQ(list.exit_code, 255);
    // --list keeps the editor's German text before its English line.
    const std::string list_line = told + c.reason + "\n";
    EXPECT_TRUE(
        list.err.size() > list_line.size() &&
        list.err.compare(list.err.size() - list_line.size(), std::string::npos, list_line) == 0)
        << list.err;
    // --set and its dry run: the one English line, which carries the device
    // error the screen would show.
    for (const bool dry_run : {false, true}) {
      SCOPED_TRACE(dry_run ? "dry run" : "real run");
      const std::vector<std::string> args =
          joined({"--set", "5=r", "--unit", "D", dry_run ? "--dry-run" : "--log"},
                 dry_run ? std::vector<std::string>{c.hd0, d.hd1}
                         : std::vector<std::string>{d.log, c.hd0, d.hd1});
      const run_result set = run_zantype(args, "", dir, options);
      EXPECT_EQ(set.exit_code, 255);
      EXPECT_EQ(set.out, "");
      EXPECT_EQ(set.err, told + c.reason + c.device + "\n");
    }
    EXPECT_TRUE(image_is(d.hd1, four_second()));
    EXPECT_TRUE(image_is(readable.hd0, four_first()));
    struct stat log_st;
    EXPECT_NE(stat(d.log.c_str(), &log_st), 0) << "a start that failed left a log";
  }
}

// (drive, offset, old, new) of every byte that differs.
using byte_changes = std::set<std::tuple<int, int, int, int>>;

// The byte lines of a dry run, each under its disk's line.
byte_changes dry_run_bytes(const std::string &out) {
  byte_changes found;
  std::istringstream lines(out);
  std::string line;
  int drive = 0;
  while (std::getline(lines, line)) {
    unsigned d, offset, old_byte, new_byte;
    if (sscanf(line.c_str(), "disk 0x%x", &d) == 1)
      drive = static_cast<int>(d);
    else if (sscanf(line.c_str(), "  offset %u (0x%*x): 0x%x -> 0x%x", &offset, &old_byte,
                    &new_byte) == 3)
      found.insert({drive, static_cast<int>(offset), static_cast<int>(old_byte),
                    static_cast<int>(new_byte)});
  }
  return found;
}

// cmp -l: the 1-based position and the two bytes in octal.
byte_changes cmp_bytes(int drive, const std::string &before, const std::string &after) {
  const tool_result cmp = run_tool({"cmp", "-l", before, after}, tool_output::out);
  byte_changes found;
  EXPECT_NE(cmp.status, 2) << cmp.output;
  std::istringstream lines(cmp.output);
  unsigned position, old_byte, new_byte;
  while (lines >> std::dec >> position >> std::oct >> old_byte >> new_byte)
    found.insert({drive, static_cast<int>(position - 1), static_cast<int>(old_byte),
                  static_cast<int>(new_byte)});
  return found;
}

// The byte count of each disk's line equals its offset lines, and "1 byte"
// has no plural.
::testing::AssertionResult byte_counts_match(const std::string &out) {
  std::istringstream lines(out);
  std::string line;
  int said = -1, listed = 0;
  auto check = [&]() -> bool { return said < 0 || said == listed; };
  while (std::getline(lines, line)) {
    int n = 0;
    if (line.rfind("disk 0x", 0) == 0) {
      if (!check())
        return ::testing::AssertionFailure() << said << " bytes said, " << listed << " listed";
      said = line.find("no byte would change") != std::string::npos ? 0 : -1;
      const size_t at = line.find("would be written, ");
      if (at != std::string::npos &&
          sscanf(line.c_str() + at, "would be written, %d byte", &n) == 1) {
        said = n;
        const std::string words = std::to_string(n) + (n == 1 ? " byte " : " bytes ");
        if (line.compare(at + 18, words.size(), words) != 0)
          return ::testing::AssertionFailure() << "not \"" << words << "\": " << line;
      }
      listed = 0;
    } else if (line.rfind("  offset ", 0) == 0) {
      ++listed;
    }
  }
  if (!check())
    return ::testing::AssertionFailure() << said << " bytes said, " << listed << " listed";
  return ::testing::AssertionSuccess();
}

// The unit and restart lines of a dry run, in the log's words; each line's
// drive letter and mode word must be those of its numbers.
std::string as_log_lines(const std::string &out) {
  std::istringstream lines(out);
  std::string line, log;
  while (std::getline(lines, line)) {
    unsigned drive, mode;
    char letter = 0;
    char word[16] = {};
    if (sscanf(line.c_str(), "unit driver: drive %u (%c:) would be switched to mode %u (%15[^)])",
               &drive, &letter, &mode, word) == 4) {
      EXPECT_EQ(letter, static_cast<char>('A' + drive - 1)) << line;
      EXPECT_STREQ(word, mode == 0 ? "read-only" : mode == 1 ? "write-read" : "unknown") << line;
      log += "unit " + std::to_string(drive) + " " + std::to_string(mode) + "\n";
    }
    if (line == "a restart would follow")
      log += "restart\n";
  }
  return log;
}

std::string without_write_lines(const std::string &log) {
  std::istringstream lines(log);
  std::string line, kept;
  while (std::getline(lines, line))
    if (line.rfind("write ", 0) != 0)
      kept += line + "\n";
  return kept;
}

TEST_F(SetChanges, DryRunPrintsTheBytesTheRealRunThenChanges) {
  ASSERT_EQ(run_tool({"cmp", "--version"}, tool_output::none).status, 0)
      << "cmp is missing: tools/install-deps.sh installs it";
  bool some_bytes = false;
  for (const set_case &c : set_cases()) {
    SCOPED_TRACE(c.name);
    const disks before = fresh("before", c.first, c.second, c.one_disk, c.short_second);
    const disks d = fresh("run", c.first, c.second, c.one_disk, c.short_second);
    const run_result dry =
        run_zantype(joined(joined(c.set, {"--dry-run"}), common(c.unit, d)), "", dir);
    ASSERT_TRUE(dry.exited);
    EXPECT_EQ(dry.exit_code, 0);
    EXPECT_EQ(dry.err, "");
    EXPECT_TRUE(image_is(d.hd0, c.first));
    if (!c.one_disk) {
      EXPECT_EQ(images::read_file(d.hd1), images::read_file(before.hd1));
    }
    struct stat st;
    EXPECT_NE(stat(d.log.c_str(), &st), 0) << "a dry run made the log";
    // The same change lines first.
    EXPECT_EQ(dry.out.substr(0, c.out.size()), c.out);
    EXPECT_TRUE(byte_counts_match(dry.out)) << dry.out;

    // A dry run ends as the real run does, but for a failed write.
    run_options options;
    if (!c.fsync_fault.empty())
      options.fault = {"fsync", c.fsync_fault};
    const run_result real = run_zantype(joined(c.set, common(c.unit, d)), "", dir, options);
    EXPECT_EQ(real.exit_code, c.status);
    EXPECT_EQ(real.out, c.out);
    byte_changes written = cmp_bytes(0x80, before.hd0, d.hd0);
    if (!c.one_disk) {
      const byte_changes second = cmp_bytes(0x81, before.hd1, d.hd1);
      written.insert(second.begin(), second.end());
    }
    some_bytes = some_bytes || !written.empty();
    EXPECT_EQ(dry_run_bytes(dry.out), written);
    EXPECT_EQ(as_log_lines(dry.out), without_write_lines(logged_events(d.log, {real.pid})));
  }
  EXPECT_TRUE(some_bytes) << "no case changed a byte";
}

// A dry run foresees what refuses the real run's start: a log that is
// there and cannot serve, one that could not be created, a backup file that
// is there, a backup folder that is missing. It says which, with the real
// run's words and status, and writes nothing into a log.
TEST_F(SetChanges, DryRunRefusesWhatARealRunRefuses) {
  const disks d = fresh("logs", four_first(), four_second());
  const std::string fifo = dir.path("log.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string saved = dir.path("saved");
  std::ofstream(saved + "-0x81.bin") << "kept";
  // A log that is a symbolic link to nothing: the link is not followed to
  // make a file wherever it leads, in the dry run as in the real run.
  const std::string dangling = dir.path("dangling.log");
  ASSERT_EQ(symlink(dir.path("nowhere/events.log").c_str(), dangling.c_str()), 0);
  const std::string read_only = dir.path("read-only");
  ASSERT_EQ(mkdir(read_only.c_str(), 0555), 0);
  const std::string socket_path = dir.path("log.sock");
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  memcpy(address.sun_path, socket_path.c_str(), socket_path.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  const struct {
    std::vector<std::string> args;
    std::string reason;
    bool unprivileged = false; // so that the folder's permissions hold
  } cases[] = {
      {{"--log", d.hd0}, "its lines would be written into the disk"},
      {{"--log", fifo}, "it is a FIFO that nothing reads"},
      {{"--log", dir.path("missing/events.log")}, "cannot open log"},
      {{"--backup", saved}, "no backup " + saved + "-0x81.bin: File exists"},
      {{"--backup", dir.path("missing/saved")},
       "no backup " + dir.path("missing/saved") + "-0x80.bin: No such file or directory"},
      // A folder's backups are named at the first one: the time follows.
      {{"--backup", dir.path("missing") + "/"}, "no backup " + dir.path("missing/zantype-0x80-")},
      {{"--log", dangling},
       "cannot open log " + dangling + ": it is a symbolic link to " +
           dir.path("nowhere/events.log") + ", which does not exist"},
      {{"--log", read_only + "/events.log"},
       "cannot open log " + read_only + "/events.log: Permission denied",
       true},
      {{"--log", socket_path}, "cannot open log " + socket_path + ": it is a socket"},
      {{"--log", saved + "-0x80.bin", "--backup", saved},
       "log " + saved + "-0x80.bin is the name of disk 0x80's backup (--backup " + saved + ")"},
      {{"--log", saved + "-0x81.bin", "--backup", saved},
       "log " + saved + "-0x81.bin is the name of disk 0x81's backup"},
      {{"--log", dir.path("zantype-0x81-20270103T154210Z.bin"), "--backup", dir.path("")},
       "log " + dir.path("zantype-0x81-20270103T154210Z.bin") +
           " is the name of disk 0x81's backup (--backup " + dir.path("") + ")"},
  };
  for (const auto &c : cases) {
    for (const bool dry : {false, true}) {
      SCOPED_TRACE(c.args[1] + (dry ? ", dry run" : ""));
      std::vector<std::string> args = joined({"--set", "5=r"}, c.args);
      args = joined(args, {d.hd0, d.hd1});
      if (dry)
        args.insert(args.begin(), "--dry-run");
      run_options options;
      options.unprivileged = c.unprivileged;
      const run_result r = run_zantype(args, "", dir, options);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
      EXPECT_TRUE(image_is(d.hd0, four_first()));
      EXPECT_TRUE(image_is(d.hd1, four_second()));
    }
  }
  close(sock);
  struct stat link_st;
  EXPECT_NE(stat(dangling.c_str(), &link_st), 0) << "the link's target was made";
  EXPECT_EQ(file_text(saved + "-0x81.bin"), "kept");
  struct stat st;
  EXPECT_NE(stat((saved + "-0x80.bin").c_str(), &st), 0) << "a refused start left a backup";
  std::ofstream(d.log) << "earlier\n";
  const run_result dry = run_zantype(
      {"--set", "5=r", "--dry-run", "--unit", "D", "--log", d.log, d.hd0, d.hd1}, "", dir);
  EXPECT_EQ(dry.exit_code, 0);
  EXPECT_EQ(file_text(d.log), "earlier\n");

  // An immutable disk 0x81 that the run changes no byte of refuses
  // neither run; a change of it refuses both, before anything is done.
  if (run_tool({"chattr", "+i", d.hd1}, tool_output::none).status != 0) {
    std::printf("immutable disk 0x81: not supported here, not tried\n");
    return;
  }
  for (const bool dry_run : {true, false})
    for (const std::string change : {"2=w", "5=r"}) {
      SCOPED_TRACE(change + (dry_run ? ", dry run" : ""));
      std::vector<std::string> args = {"--set", change, d.hd0, d.hd1};
      if (dry_run)
        args.insert(args.begin(), "--dry-run");
      const run_result r = run_zantype(args, "", dir);
      EXPECT_EQ(r.exit_code, change == "2=w" ? 0 : 2) << r.err;
    }
  run_tool({"chattr", "-i", d.hd1}, tool_output::none);
  EXPECT_TRUE(image_is(d.hd1, four_second()));
}

TEST_F(SetChanges, JsonDocumentOfTheChanges) {
  ASSERT_EQ(run_tool({"jq", "--version"}, tool_output::none).status, 0)
      << "jq is missing: tools/install-deps.sh installs it";
  const std::vector<std::string> move = {"--set", "3=zan", "--demote-to", "w", "--json"};
  const std::string changes =
      ".changes[] | [.set, .partition, .bios_number, .entry, .old.boot_indicator, .old.active, "
      ".old.type, .old.role, .new.boot_indicator, .new.active, .new.type, .new.role] | "
      "map(tostring) | join(\" \")";
  const std::string want_changes = "3=zan 3 128 3 0 false 1 zan 128 true 4 zan\n"
                                   "3=zan 1 128 1 128 true 4 zan 0 false 81 write_read\n";
  auto jq = [this](const std::string &filter, const std::string &document) {
    const std::string path = dir.path("out.json");
    std::ofstream(path) << document;
    return run_tool({"jq", "-r", filter, path}, tool_output::out_and_err).output;
  };

  const disks dry_disks = fresh("dry", four_first(), four_second());
  const run_result dry =
      run_zantype(joined(joined(move, {"--dry-run"}), common('D', dry_disks)), "", dir);
  EXPECT_EQ(dry.exit_code, 0);
  EXPECT_EQ(jq(changes, dry.out), want_changes);
  EXPECT_EQ(
      jq("[.format, .dry_run, .restart, (.unit_switches | length)] | map(tostring) | join(\" \")",
         dry.out),
      "1 true true 0\n");
  EXPECT_EQ(jq(".disks[] | .bios_number as $d | .bytes[] | [$d, .offset, .old, .new] | "
               "map(tostring) | join(\" \")",
               dry.out),
            "128 446 128 0\n128 450 4 81\n128 478 0 128\n128 482 1 4\n");

  const disks real_disks = fresh("real", four_first(), four_second());
  const run_result real = run_zantype(joined(move, common('D', real_disks)), "", dir);
  EXPECT_EQ(real.exit_code, 0);
  EXPECT_EQ(jq(changes, real.out), want_changes);
  EXPECT_EQ(jq("[.dry_run, .restart] | map(tostring) | join(\" \")", real.out), "false true\n");

  // The leaving write of disk 0x80 fails (that of 0x81, which holds its
  // bytes already, needs none): nothing restarts, and the disk says why.
  const disks failing = fresh("failing", four_first(), four_second());
  run_options fsync_fails;
  fsync_fails.fault = {"fsync", "error=EIO"};
  const run_result failed = run_zantype(joined(move, common('D', failing)), "", dir, fsync_fails);
  EXPECT_EQ(failed.exit_code, 3);
  EXPECT_EQ(jq("[.restart] + [.disks[] | .bios_number, .written, .error] | map(tostring) | "
               "join(\" \")",
               failed.out),
            "false 128 false Input/output error 129 true null\n");

  // A boot indicator of 0x01: "(active)" in the line, as for any nonzero
  // one; "active" false in the document, which keeps it for 0x80.
  boot_sector marked = four_first();
  marked.set(3, {0x01, 0x01, 8190});
  const disks odd = fresh("odd", marked, four_second());
  const run_result text = run_zantype(joined({"--set", "3=r"}, common('D', odd)), "", dir);
  EXPECT_EQ(text.out, "partition 3 (0x80 entry 3): 0x01 zan (active) -> 0x50 read-only\n");
  const disks odd_json = fresh("odd", marked, four_second());
  const run_result json =
      run_zantype(joined({"--set", "3=r", "--json"}, common('D', odd_json)), "", dir);
  EXPECT_EQ(
      jq(".changes[0].old | [.boot_indicator, .active] | map(tostring) | join(\" \")", json.out),
      "1 false\n");
  // Per disk whether its latest write went through, and why not.
  EXPECT_EQ(
      jq(".disks[] | [.bios_number, .written, .error] | map(tostring) | join(\" \")", real.out),
      "128 true null\n129 true null\n");
}

// "changed" tells a script whether a byte changed: per change, per disk and
// for the run, the dry run exactly as the real run. The same run again
// changes nothing, says so everywhere, and writes nothing; a failed write
// changed nothing it can vouch for. The real run lists the mode switches it
// made, as the dry run lists those it would make.
TEST_F(SetChanges, ChangedSaysWhetherAByteChanged) {
  ASSERT_EQ(run_tool({"jq", "--version"}, tool_output::none).status, 0)
      << "jq is missing: tools/install-deps.sh installs it";
  auto jq = [this](const std::string &filter, const std::string &document) {
    const std::string path = dir.path("out.json");
    std::ofstream(path) << document;
    return run_tool({"jq", "-r", filter, path}, tool_output::out_and_err).output;
  };
  // Each change's, each disk's, then the run's "changed"; the switches.
  const std::string changed =
      "[(.changes[] | .changed), (.disks[] | .changed), .changed, (.unit_switches | length)] | "
      "map(tostring) | join(\" \")";
  const struct {
    const char *what;
    std::vector<std::string> set;
    std::string first, again; // the filter's answer on the first run and the next
    bool fsync_fails = false;
    bool writes = false; // the run writes a disk even when it ends as it began
  } cases[] = {
      {"a role held already",
       {"--set", "2=r"},
       "false false false false 1",
       "false false false false 1"},
      {"a change of disk 0x81",
       {"--set", "5=r"},
       "true false true true 1",
       "false false false false 1"},
      {"a ZAN move",
       {"--set", "3=zan", "--demote-to", "w"},
       "true true true false true 0",
       "false false false false 0"},
      {"a change and its undoing",
       {"--set", "2=w", "--set", "2=r"},
       "false false false false false 2",
       "false false false false false 2",
       false,
       true},
      {"a move, then the new ZAN partition again",
       {"--set", "3=d", "--demote-to", "r", "--set", "3=zan"},
       "true true false true false true 0",
       "false false false false false 0"},
      {"a failed write",
       {"--set", "5=r"},
       "false false false false 1",
       "false false false false 1",
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const disks d = fresh("changed", four_first(), four_second());
    run_options options;
    if (c.fsync_fails)
      options.fault = {"fsync", "error=EIO"};
    const std::vector<std::string> args = joined(joined(c.set, {"--json"}), common('D', d));
    const run_result dry = run_zantype(joined({"--dry-run"}, args), "", dir);
    const run_result first = run_zantype(args, "", dir, options);
    EXPECT_EQ(first.exit_code, c.fsync_fails ? 3 : 0) << first.err;
    EXPECT_EQ(jq(changed, first.out), c.first + "\n");
    if (!c.fsync_fails) {
      EXPECT_EQ(jq(changed, dry.out), c.first + "\n") << "the dry run foresaw otherwise";
    }
    // Again, as the first run left the disks: no byte is written.
    struct stat before[2], after[2];
    ASSERT_EQ(stat(d.hd0.c_str(), &before[0]), 0);
    ASSERT_EQ(stat(d.hd1.c_str(), &before[1]), 0);
    const run_result again = run_zantype(args, "", dir, options);
    EXPECT_EQ(jq(changed, again.out), c.again + "\n");
    const run_result text = run_zantype(c.set, "", dir, options);
    ASSERT_EQ(stat(d.hd0.c_str(), &after[0]), 0);
    ASSERT_EQ(stat(d.hd1.c_str(), &after[1]), 0);
    if (!c.writes && !c.fsync_fails) {
      for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(before[i].st_mtim.tv_sec == after[i].st_mtim.tv_sec &&
                    before[i].st_mtim.tv_nsec == after[i].st_mtim.tv_nsec)
            << "disk " << i << " written again";
      // Every line of a change that changes nothing says so.
      std::istringstream lines(text.out);
      for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.find(" (unchanged)"), std::string::npos) << line;
    }
  }
}

// Two active entries among 1 to 4 of disk 0x80 boot nothing on a PC: a run
// whose result still has them says so on standard error, dry or real, and
// goes ahead; the disk 0x81's active entries boot nothing and are not told.
TEST_F(SetChanges, TwoActiveEntriesLeftAreSaid) {
  boot_sector two_active = four_first();
  two_active.set(2, {0x80, 0x50, 20480});
  boot_sector second_two_active = four_second();
  second_two_active.set(1, {0x80, 0x51, 1000});
  const struct {
    const char *name;
    boot_sector first, second;
    std::vector<std::string> set;
    const char *warning; // "" for none
  } cases[] = {
      {"a change elsewhere leaves them",
       two_active,
       four_second(),
       {"--set", "5=r"},
       "2 active entries on disk 0x80 (entries 1 and 2): a PC boots from none of them"
       "; a ZAN move to another of entries 1 to 4 (D in the editor, --set N=zan) leaves that "
       "one the only active one"},
      {"a ZAN move leaves only its own",
       two_active,
       four_second(),
       {"--set", "3=zan", "--demote-to", "r"},
       ""},
      {"on disk 0x81", four_first(), second_two_active, {"--set", "3=w"}, ""},
  };
  for (const auto &c : cases) {
    for (const bool dry : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (dry ? ", dry run" : ""));
      const disks d = fresh("two", c.first, c.second);
      const run_result r =
          run_zantype(joined(joined(c.set, dry ? std::vector<std::string>{"--dry-run"}
                                               : std::vector<std::string>{}),
                             common('D', d)),
                      "", dir);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err,
                *c.warning == '\0' ? "" : "zantype: " + d.hd0 + ": warning: " + c.warning + "\n");
      EXPECT_EQ(image_is(d.hd0, c.first) && image_is(d.hd1, c.second), dry);
    }
  }
}

} // namespace
} // namespace e2e
