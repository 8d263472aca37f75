// What the hosted program does so that nothing is lost and nothing is
// reported wrongly: sector 0 read again before every write, the path checked
// to still name the open image, standard streams kept off the disks, a log
// that never holds the program up, and the backup of --backup.
#include "e2e_fixture.h"
#include "watched_process.h"

#include <gtest/gtest-spi.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>

using images::boot_sector;

namespace e2e {
namespace {

using WriteSafety = editor_run;

// Another program's change of sector 0, on either disk, is never undone
// from this run's copy, and a path renamed over takes no write meant for
// the file it named. The editor ends at once after such a refusal: its
// screen no longer shows what the disk holds, so the change typed after it
// (partition 5 to read-only) is neither sent to the unit driver nor written.
TEST_F(WriteSafety, SectorChangedOrImageReplacedMeanwhileIsNotWritten) {
  boot_sector other_first = first_disk();
  other_first.bytes()[0x10] ^= 0xFF; // boot code
  boot_sector other_second = second_disk();
  other_second.set(3, {0x00, 0x06, 500}); // another entry
  const struct {
    const char *what;
    std::function<void()> meddle;
    std::string log;
    boot_sector hd0_after, hd1_after;
    std::string reason;
  } cases[] = {
      {"boot code of 0x80 changed", [&] { ASSERT_TRUE(images::write_image(hd0(), other_first)); },
       "unit 4 1\nwrite 0x80 refused: changed by another program\nwrite 0x81 ok\n", other_first,
       second_disk(), "disk 0x80 (" + hd0() + ") was not written: another program changed"},
      {"entry of 0x81 changed", [&] { ASSERT_TRUE(images::write_image(hd1(), other_second)); },
       "unit 4 1\nwrite 0x80 ok\nwrite 0x81 refused: changed by another program\n",
       first_disk_after_2w(), other_second,
       "disk 0x81 (" + hd1() + ") was not written: another program changed"},
      {"hd0 renamed over",
       [&] {
         const std::string fresh = dir.path("fresh.img");
         ASSERT_TRUE(images::write_image(fresh, first_disk()));
         ASSERT_EQ(rename(fresh.c_str(), hd0().c_str()), 0);
       },
       "unit 4 1\nwrite 0x80 refused: replaced\nwrite 0x81 ok\n", first_disk(), second_disk(),
       "disk 0x80 (" + hd0() + ") was not written: its path names another file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    write_disks(first_disk(), second_disk());
    remove(log().c_str());
    const run_result r =
        run_meddled({"--unit", "D", "--log", log(), hd0(), hd1()}, c.meddle, "5R\r");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(logged_events(log(), {r.pid}), c.log);
    EXPECT_TRUE(image_is(hd0(), c.hd0_after));
    EXPECT_TRUE(image_is(hd1(), c.hd1_after));
    // That line, then the other disk, which holds its change.
    const bool first_refused = c.reason.rfind("disk 0x80", 0) == 0;
    EXPECT_EQ(r.err.rfind("zantype: " + c.reason, 0), 0u) << r.err;
    const std::string second_line = r.err.substr(r.err.find('\n') + 1);
    EXPECT_EQ(second_line, first_refused
                               ? "zantype: disk 0x81 (" + hd1() + ") holds its changes\n"
                               : "zantype: disk 0x80 (" + hd0() + ") holds its changes\n");
    // Refused like a disk that failed: the general failure on row 2.
    EXPECT_NE(r.out.find("Allgemeiner Fehler"), std::string::npos);
  }
}

// A standard stream on one of the images would write the screen over its
// sector or read it as keys: refused before anything is read, in the editor
// and in --list alike. --list and --set never read standard input: an image
// there is no reason to refuse them.
TEST_F(WriteSafety, StandardStreamOnAnImageIsRefused) {
  const struct {
    const char *redirect;
    const char *mode; // what goes before the images
    bool message;     // false: standard error is the disk itself
    int exit_code;
    boot_sector hd0_after;
  } cases[] = {
      {"1<>\"$1\"", "", true, 2, first_disk()},
      {"<\"$1\"", "", true, 2, first_disk()},
      {"2<>\"$2\"", "", false, 2, first_disk()},
      {"1<>\"$1\"", "--list ", true, 2, first_disk()},
      {"2<>\"$1\"", "--list ", false, 2, first_disk()},
      {"<\"$2\"", "--list ", true, 0, first_disk()},
      {"<\"$1\"", "--set 2=w --unit D ", true, 0, first_disk_after_2w()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.redirect) + " " + c.mode);
    write_disks(first_disk(), second_disk());
    const std::string script =
        std::string("exec \"$0\" ") + c.mode + "\"$1\" \"$2\" " + c.redirect + " 2>>\"$3\"";
    // Standard error goes to a file unless the case puts it on a disk.
    const std::string shell =
        c.message ? script : std::string("exec \"$0\" ") + c.mode + "\"$1\" \"$2\" " + c.redirect;
    const tool_result r = run_tool(
        {"sh", "-c", shell, zantype_path(), hd0(), hd1(), dir.path("stderr")}, tool_output::out);
    EXPECT_EQ(r.status, c.exit_code) << file_text(dir.path("stderr"));
    EXPECT_TRUE(image_is(hd0(), c.hd0_after));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
    if (c.exit_code == 2 && c.message) {
      EXPECT_NE(file_text(dir.path("stderr")).find("is the disk"), std::string::npos);
    }
    remove(dir.path("stderr").c_str());
  }
}

// The log's value left out: the first image would become the log and grow
// with its lines. A file that starts with a recognised boot sector is no log.
TEST_F(WriteSafety, LogThatLooksLikeADiskImageIsRefused) {
  for (const boot_sector &s : {first_disk(), boot_sector::sixteen_entries()}) {
    write_disks(s, second_disk());
    const run_result r = run_zantype({"--log", hd0(), hd1()}, "2W\r", dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("looks like a disk image"), std::string::npos) << r.err;
    EXPECT_TRUE(image_is(hd0(), s));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
  // An existing log keeps its lines: the new ones go after them, also when
  // it has grown past a sector's size (it starts with no boot sector).
  for (const int lines : {1, 60}) {
    SCOPED_TRACE(lines);
    write_disks(first_disk(), second_disk());
    std::string earlier;
    for (int i = 0; i < lines; ++i)
      earlier += "earlier run\n";
    {
      std::ofstream old(log());
      old << earlier;
    }
    const run_result r = run("2W\r");
    EXPECT_EQ(r.exit_code, 0);
    const std::string text = file_text(log());
    EXPECT_EQ(text.substr(0, earlier.size()), earlier);
    EXPECT_EQ(events_in(text.substr(earlier.size()), {r.pid}),
              "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n");
  }
}

// Each log line starts with the time in UTC and the process id of the run
// that wrote it: two runs in a row into one log, a keyed one and --set,
// each line within its run's time and with its run's pid.
TEST_F(WriteSafety, LogLinesStartWithTheTimeAndTheRunsProcessId) {
  write_disks(first_disk(), second_disk());
  const time_t keyed_from = wall_clock_seconds();
  const run_result keyed = run("2W\r");
  const time_t keyed_to = wall_clock_seconds();
  EXPECT_EQ(keyed.exit_code, 0) << keyed.err;
  const time_t set_from = wall_clock_seconds();
  const run_result set =
      run_zantype({"--set", "5=r", "--unit", "D", "--log", log(), hd0(), hd1()}, "", dir);
  const time_t set_to = wall_clock_seconds();
  EXPECT_EQ(set.exit_code, 0) << set.err;

  const std::string text = file_text(log());
  const std::vector<stamped_line> lines = stamped_lines(text);
  const std::vector<std::string> events = {"unit 4 1", "write 0x80 ok", "write 0x81 ok",
                                           "unit 5 0", "write 0x80 ok", "write 0x81 ok"};
  ASSERT_EQ(lines.size(), events.size()) << text;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].event);
    const bool first = i < 3;
    EXPECT_TRUE(lines[i].well_formed);
    EXPECT_EQ(lines[i].event, events[i]);
    EXPECT_EQ(lines[i].pid, first ? keyed.pid : set.pid);
    EXPECT_GE(lines[i].time, first ? keyed_from : set_from);
    EXPECT_LE(lines[i].time, first ? keyed_to : set_to);
  }
  // The stamp as written: "YYYY-MM-DDTHH:MM:SSZ PID ", the time that of
  // the line read back.
  char stamp[32];
  tm utc{};
  ASSERT_NE(gmtime_r(&lines[0].time, &utc), nullptr);
  strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            std::string(stamp) + " " + std::to_string(keyed.pid) + " unit 4 1");
}

// The reader of the log itself: a line without its stamp, a stamp that is
// no moment, a pid not of the run, a time going back within one process,
// each fails the test that reads it.
TEST(LoggedEvents, LinesThatAreNotStampedAsTheProgramDoesFail) {
  const struct {
    std::string line;
    bool well_formed;
  } shapes[] = {
      {"2027-01-03T15:42:10Z 7195 write 0x80 ok", true},
      {"write 0x80 ok", false},
      {"2027-01-03 15:42:10 7195 write 0x80 ok", false},
      {"2027-01-03T15:42:10 7195 write 0x80 ok", false},
      {"2027-02-30T15:42:10Z 7195 write 0x80 ok", false},
      {"2027-01-03T24:00:00Z 7195 write 0x80 ok", false},
      {"2027-01-03T15:42:10Z 07195 write 0x80 ok", false},
      {"2027-01-03T15:42:10Z write 0x80 ok", false},
      {"2027-01-03T15:42:10Z 7195 ", false},
  };
  for (const auto &c : shapes) {
    SCOPED_TRACE(c.line);
    const std::vector<stamped_line> lines = stamped_lines(c.line + "\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].well_formed, c.well_formed);
    EXPECT_EQ(lines[0].event, c.well_formed ? "write 0x80 ok" : c.line);
  }
  EXPECT_FALSE(stamped_lines("2027-01-03T15:42:10Z 7195 restart").at(0).well_formed)
      << "a line without its newline";
  EXPECT_NONFATAL_FAILURE(events_in("write 0x80 ok\n"), "without its time");
  EXPECT_NONFATAL_FAILURE(events_in("2027-01-03T15:42:10Z 7195 restart\n", {7196}),
                          "not of the runs'");
  EXPECT_NONFATAL_FAILURE(events_in("2027-01-03T15:42:11Z 7195 unit 4 1\n"
                                    "2027-01-03T15:42:10Z 7195 restart\n"),
                          "earlier than the one before");
  // Two processes whose lines interleave: each one's own go forward.
  EXPECT_EQ(events_in("2027-01-03T15:42:11Z 7195 unit 4 1\n"
                      "2027-01-03T15:42:10Z 7196 unit 4 1\n"
                      "2027-01-03T15:42:11Z 7196 restart\n",
                      {7195, 7196}),
            "unit 4 1\nunit 4 1\nrestart\n");
}

// A log line that cannot be written (a full disk, a FIFO nobody empties)
// never holds the program up; it is reported at the end with status 4, and
// a failed disk write's 3 weighs more.
TEST_F(WriteSafety, LostLogLinesEndWithStatusFour) {
  write_disks(first_disk(), second_disk());
  run_result r = run_zantype({"--unit", "D", "--log", "/dev/full", hd0(), hd1()}, "2W\r", dir);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(r.err.find("3 lines could not be written to the log /dev/full"), std::string::npos)
      << r.err;
  EXPECT_TRUE(image_is(hd0(), first_disk_after_2w()));
  // Keys that run out before RETURN end with 1, and the lost lines are told
  // all the same.
  write_disks(first_disk(), second_disk());
  r = run_zantype({"--unit", "D", "--log", "/dev/full", hd0(), hd1()}, "2W", dir);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("3 lines could not be written to the log /dev/full"), std::string::npos)
      << r.err;

  // One line lost of three (the second write to the log fails): "1 line".
  write_disks(first_disk(), second_disk());
  remove(log().c_str());
  run_options second_lost;
  second_lost.fault = {"write", "error=ENOSPC:when=2", {log()}};
  r = run_zantype({"--unit", "D", "--log", log(), hd0(), hd1()}, "2W\r", dir, second_lost);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(r.err.find("zantype: 1 line could not be written to the log " + log() +
                       ": No space left on device\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(logged_events(log(), {r.pid}), "unit 4 1\nwrite 0x81 ok\n");

  // A FIFO whose reader has stopped: its buffer is full before the run.
  write_disks(first_disk(), second_disk());
  const std::string fifo = dir.path("log.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'x');
  while (write(filler, block.data(), block.size()) > 0) {
  }
  r = run_zantype({"--unit", "D", "--log", fifo, hd0(), hd1()}, "2W\r", dir);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(r.err.find("could not be written to the log"), std::string::npos) << r.err;
  EXPECT_TRUE(image_is(hd0(), first_disk_after_2w()));

  // A write that fails too: 3.
  write_disks(first_disk(), second_disk());
  chmod(hd0().c_str(), 0444);
  run_options unprivileged;
  unprivileged.unprivileged = true;
  chmod(hd1().c_str(), 0666);
  chmod(fifo.c_str(), 0666);
  r = run_zantype({"--unit", "D", "--log", fifo, hd0(), hd1()}, "2W\r", dir, unprivileged);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_NE(r.err.find("could not be written to the log"), std::string::npos) << r.err;
  close(filler);
  close(reader);
}

// --backup: sector 0 as read at start, once per disk, before its first
// write, in a new file of mode 0600; dd puts it back.
TEST_F(WriteSafety, BackupBeforeTheFirstWriteRestoresWithDd) {
  const std::string prefix = dir.path("saved");
  const std::string backups[2] = {prefix + "-0x80.bin", prefix + "-0x81.bin"};
  const boot_sector originals[2] = {first_disk(), second_disk()};
  // A folder's backups are named by disk and time; a second run into the
  // same folder adds its own beside the first's. A folder in which another
  // program has every name the run could take by its time alone gets them
  // with the run's pid.
  const std::string folder = dir.path("backups") + "/", taken = dir.path("taken") + "/";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(taken.c_str(), 0755), 0);
  const time_t now = wall_clock_seconds();
  for (time_t t = now; t <= now + waiting::deadline_seconds + 1; ++t)
    for (const char *disk : {"0x80", "0x81"})
      std::ofstream(taken + "zantype-" + disk + "-" + backup_stamp(t) + ".bin") << "other";
  const struct {
    const char *what;
    std::string value;
  } places[] = {
      {"a prefix", prefix},
      {"a folder", folder},
      {"the same folder again", folder},
      {"a folder whose names by time are taken", taken},
  };
  run_result r;
  for (const auto &c : places) {
    SCOPED_TRACE(c.what);
    write_disks(first_disk(), second_disk());
    const std::set<std::string> before = folder_files(backup_folder(c.value));
    std::vector<std::pair<std::string, std::vector<uint8_t>>> kept;
    for (const std::string &name : before) {
      const std::string path = backup_folder(c.value) + "/" + name;
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        kept.emplace_back(name, images::read_file(path));
    }
    const time_t from = wall_clock_seconds();
    r = run_zantype({"--unit", "D", "--backup", c.value, hd0(), hd1()}, "2W2R\r", dir);
    const time_t to = wall_clock_seconds();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::array<std::string, 2> made = made_backups(c.value, before, from, to, r.pid);
    ASSERT_FALSE(made[0].empty());
    for (int d = 0; d < 2; ++d) {
      SCOPED_TRACE(made[d]);
      EXPECT_EQ(images::read_file(made[d]), images::image_bytes(originals[d], images::sector_size));
      struct stat st;
      ASSERT_EQ(stat(made[d].c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // No file that was there is written over.
    for (const auto &[name, bytes] : kept)
      EXPECT_EQ(images::read_file(backup_folder(c.value) + "/" + name), bytes) << name;
    boot_sector read_only_again = first_disk();
    read_only_again.set(2, {0x00, 0x50, 2048});
    EXPECT_TRUE(image_is(hd0(), read_only_again));
    // The restore the manual page shows.
    const tool_result dd =
        run_tool({"dd", "if=" + made[0], "of=" + hd0(), "bs=512", "count=1", "conv=notrunc"},
                 tool_output::none);
    EXPECT_EQ(dd.status, 0);
    EXPECT_TRUE(image_is(hd0(), first_disk()));
  }

  // The backups are made before anything is shown or changed. One that
  // cannot be made (a file there, no folder, a failed fsync: the first
  // fsync of a run is the backup's) refuses the start: status 2, no screen,
  // no mode switch, no log line, no backup file left behind.
  const std::string fresh = dir.path("fresh"), fresh_folder = dir.path("fresh-folder") + "/";
  ASSERT_EQ(mkdir(fresh_folder.c_str(), 0755), 0);
  const struct {
    const char *what;
    std::string prefix;
    strace_fault fault;
    std::string reason; // TIME: a folder's backup's time
  } refusals[] = {
      {"backup there", prefix, {}, "no backup " + backups[0] + ": File exists"},
      {"no folder",
       dir.path("missing/saved"),
       {},
       "no backup " + dir.path("missing/saved") + "-0x80.bin: No such file or directory"},
      {"fsync fails",
       fresh,
       {"fsync", "error=EIO:when=1"},
       "no backup " + fresh + "-0x80.bin: Input/output error"},
      {"fsync of the second fails",
       fresh,
       {"fsync", "error=EIO:when=3"},
       "no backup " + fresh + "-0x81.bin: Input/output error"},
      // Only a folder that cannot be synced at all (EINVAL) is no refusal.
      {"fsync of the folder fails",
       fresh,
       {"fsync", "error=EIO", {dir.path("")}},
       "no backup " + fresh + "-0x80.bin: Input/output error"},
      {"no folder of a folder's backups",
       dir.path("missing") + "/",
       {},
       "no backup " + dir.path("missing") + "/zantype-0x80-TIME.bin: No such file or directory"},
      {"fsync of a folder's backup fails",
       fresh_folder,
       {"fsync", "error=EIO:when=1"},
       "no backup " + fresh_folder + "zantype-0x80-TIME.bin: Input/output error"},
  };
  for (const auto &c : refusals) {
    SCOPED_TRACE(c.what);
    remove(log().c_str());
    run_options options;
    options.fault = c.fault;
    r = run_zantype({"--unit", "D", "--log", log(), "--backup", c.prefix, hd0(), hd1()}, "2W\r",
                    dir, options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    struct stat log_st;
    EXPECT_NE(stat(log().c_str(), &log_st), 0) << "a refused start left a log";
    const size_t time_at = c.reason.find("TIME");
    if (time_at == std::string::npos) {
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    } else {
      const size_t at = r.err.find(c.reason.substr(0, time_at));
      ASSERT_NE(at, std::string::npos) << r.err;
      const std::string stamp = r.err.substr(at + time_at, backup_stamp(0).size());
      EXPECT_TRUE(std::regex_match(stamp, std::regex("[0-9]{8}T[0-9]{6}Z"))) << r.err;
      EXPECT_EQ(r.err.substr(at + time_at + stamp.size(), c.reason.size() - time_at - 4),
                c.reason.substr(time_at + 4))
          << r.err;
    }
    EXPECT_TRUE(image_is(hd0(), first_disk()));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
    if (c.prefix == fresh) {
      struct stat st;
      EXPECT_NE(stat((fresh + "-0x80.bin").c_str(), &st), 0) << "a backup was left";
      EXPECT_NE(stat((fresh + "-0x81.bin").c_str(), &st), 0) << "a backup was left";
    }
    EXPECT_TRUE(folder_files(fresh_folder).empty()) << "a folder's backup was left";
  }

  // A backup is whole under its name or not there. It is written under a
  // name of its own (PREFIX-0x8N.bin.incomplete-PID), synced, then renamed
  // without replacing (linked where no such rename exists); a program killed
  // on the way leaves only that file. A backup is made of each disk the
  // editor lists: none when disk 0x80 is not recognised (the start fails,
  // 255, and leaves no log), none of a disk 0x81 that is not.
  const boot_sector unknown(0x12, 0x34);
  const struct {
    const char *what;
    boot_sector hd0, hd1;
    strace_fault fault;
    int exit_code; // -1: killed
    bool made[2];  // PREFIX-0x80.bin, PREFIX-0x81.bin there at the end
  } ends[] = {
      {"the folder cannot be synced",
       first_disk(),
       second_disk(),
       {"fsync", "error=EINVAL", {dir.path("")}},
       0,
       {true, true}},
      {"no rename that refuses to replace",
       first_disk(),
       second_disk(),
       {"renameat2", "error=EINVAL"},
       0,
       {true, true}},
      {"killed at the backup's write",
       first_disk(),
       second_disk(),
       {"write", "signal=SIGKILL:when=1"},
       -1,
       {false, false}},
      {"killed at the backup's fsync",
       first_disk(),
       second_disk(),
       {"fsync", "signal=SIGKILL:when=1"},
       -1,
       {false, false}},
      {"killed as the backup is named",
       first_disk(),
       second_disk(),
       {"renameat2", "signal=SIGKILL:when=1"},
       -1,
       {false, false}},
      {"disk 0x81 not recognised", first_disk(), unknown, {}, 0, {true, false}},
      {"disk 0x80 not recognised", unknown, second_disk(), {}, 255, {false, false}},
  };
  int row = 0;
  for (const auto &c : ends) {
    SCOPED_TRACE(c.what);
    write_disks(c.hd0, c.hd1);
    remove(log().c_str());
    const std::string saved = dir.path("end" + std::to_string(row++));
    run_options options;
    options.fault = c.fault;
    r = run_zantype({"--unit", "D", "--log", log(), "--backup", saved, hd0(), hd1()}, "\r", dir,
                    options);
    if (c.exit_code < 0) {
      EXPECT_FALSE(r.exited && r.exit_code == 0) << r.err;
      // The file it was written into is there, under a name that says so.
      const tool_result left =
          run_tool({"sh", "-c", "ls \"$0\"-0x80.bin.incomplete-*", saved}, tool_output::out);
      EXPECT_EQ(left.status, 0) << "the kill came before the backup was begun";
    } else {
      EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    }
    for (int d = 0; d < 2; ++d) {
      const std::string name = saved + (d == 0 ? "-0x80.bin" : "-0x81.bin");
      SCOPED_TRACE(name);
      struct stat st;
      EXPECT_EQ(stat(name.c_str(), &st) == 0, c.made[d]);
      if (c.made[d]) {
        EXPECT_EQ(images::read_file(name),
                  images::image_bytes(d == 0 ? c.hd0 : c.hd1, images::sector_size));
      }
    }
    if (c.exit_code == 255) {
      struct stat st;
      EXPECT_NE(stat(log().c_str(), &st), 0) << "a start that failed left a log";
    }
    EXPECT_TRUE(image_is(hd0(), c.hd0));
    EXPECT_TRUE(image_is(hd1(), c.hd1));
  }

  // Leaving at once saves the sectors all the same; a listing saves none.
  write_disks(first_disk(), second_disk());
  const std::string other = dir.path("other"), listed = dir.path("listed");
  EXPECT_EQ(run_zantype({"--backup", other, hd0(), hd1()}, "\r", dir).exit_code, 0);
  EXPECT_EQ(run_zantype({"--list", "--backup", listed, hd0(), hd1()}, "", dir).exit_code, 0);
  EXPECT_EQ(images::read_file(other + "-0x80.bin"),
            images::image_bytes(originals[0], images::sector_size));
  struct stat st;
  EXPECT_NE(stat((listed + "-0x80.bin").c_str(), &st), 0);
  EXPECT_NE(stat((listed + "-0x81.bin").c_str(), &st), 0);
}

// The program held at the sync of the folder of its first backup, while
// that folder is renamed away and another takes its name, with an older
// run's backups in it. The second backup is refused (one is there in the
// folder of the start): the cleanup removes this run's first backup in the
// folder of the start and leaves the older one under the same name alone.
TEST_F(WriteSafety, BackupFolderSwappedDuringTheRunKeepsToTheFirst) {
  write_disks(first_disk(), second_disk());
  const std::string folder = dir.path("kept"), moved = dir.path("moved");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  std::ofstream(folder + "/saved-0x81.bin") << "earlier 0x81";
  const std::string err_path = dir.path("stderr");
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int keys = -1, out = -1;
  const pid_t pid = start_zantype({"--unit", "D", "--backup", folder + "/saved", hd0(), hd1()},
                                  &keys, &out, false, err, held_after("fsync", 1, folder));
  close(err);
  ASSERT_GT(pid, 0);
  const ::testing::AssertionResult held = comes_to(
      pid, [](const process_view &v) { return is_held_in(v, SYS_fsync); },
      "held at the end of the folder's sync");
  EXPECT_TRUE(held);
  if (held) {
    ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(folder + "/saved-0x80.bin") << "older 0x80";
    std::ofstream(folder + "/saved-0x81.bin") << "older 0x81";
  }
  EXPECT_TRUE(let_go(pid));
  close(keys);
  std::string shown;
  read_to_end(out, shown);
  close(out);
  const int status = wait_for_child(pid, waiting::deadline_seconds);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(shown, "");
  EXPECT_NE(file_text(err_path).find("no backup " + folder + "/saved-0x81.bin: File exists"),
            std::string::npos)
      << file_text(err_path);
  EXPECT_EQ(file_text(folder + "/saved-0x80.bin"), "older 0x80");
  EXPECT_EQ(file_text(folder + "/saved-0x81.bin"), "older 0x81");
  EXPECT_EQ(file_text(moved + "/saved-0x81.bin"), "earlier 0x81");
  struct stat st;
  EXPECT_NE(stat((moved + "/saved-0x80.bin").c_str(), &st), 0) << "this run's backup was kept";
  EXPECT_TRUE(image_is(hd0(), first_disk()));
  EXPECT_TRUE(image_is(hd1(), second_disk()));
}

// A start refused after its first backup (the second is there already)
// while another instance, on other disks, has begun the same log: that
// instance is held just before its first line. The refused start never
// made the log, so it takes nothing away, and the other's lines are in it.
TEST_F(WriteSafety, RefusedStartLeavesAnotherInstancesLogAlone) {
  write_disks(first_disk(), second_disk());
  const std::string other[2] = {dir.path("other0.img"), dir.path("other1.img")};
  ASSERT_TRUE(images::write_image(other[0], first_disk()));
  ASSERT_TRUE(images::write_image(other[1], second_disk()));
  const std::string folder = dir.path("backups");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  std::ofstream(folder + "/saved-0x81.bin") << "earlier";
  const std::string err_path = dir.path("stderr");
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int keys = -1, out = -1;
  const pid_t refused =
      start_zantype({"--unit", "D", "--log", log(), "--backup", folder + "/saved", hd0(), hd1()},
                    &keys, &out, false, err, held_after("fsync", 1, folder));
  ASSERT_GT(refused, 0);
  close(keys);
  EXPECT_TRUE(comes_to(
      refused, [](const process_view &v) { return is_held_in(v, SYS_fsync); },
      "held at the sync of its first backup's folder"));
  int other_keys = -1, other_out = -1;
  const pid_t writer = start_zantype(
      {"--set", "2=w", "--unit", "D", "--log", log(), other[0], other[1]}, &other_keys, &other_out,
      false, err, {"write", "delay_enter=3600s:when=1", {log()}, true});
  close(err);
  ASSERT_GT(writer, 0);
  close(other_keys);
  EXPECT_TRUE(comes_to(
      writer, [](const process_view &v) { return is_held_in(v, SYS_write); },
      "held before its first log line"));
  EXPECT_TRUE(let_go(refused));
  std::string shown;
  read_to_end(out, shown);
  close(out);
  int status = wait_for_child(refused, waiting::deadline_seconds);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << file_text(err_path);
  EXPECT_TRUE(let_go(writer));
  read_to_end(other_out, shown);
  close(other_out);
  status = wait_for_child(writer, waiting::deadline_seconds);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << file_text(err_path);
  EXPECT_EQ(logged_events(log(), {writer}), "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n");
  EXPECT_TRUE(image_is(hd0(), first_disk()));
  EXPECT_TRUE(image_is(other[0], first_disk_after_2w()));
}

// Another program changes the boot code while the backup is being synced (a
// slow fsync, 2 s): the backup was made after the start's read and before
// anything else, so the write the keys ask for sees the change and is
// refused, and the changed byte stays.
TEST_F(WriteSafety, ChangeWhileTheBackupIsSyncedIsNotWrittenOver) {
  write_disks(first_disk(), second_disk());
  boot_sector other_first = first_disk();
  other_first.bytes()[0x10] ^= 0xFF;
  folder_watch watch(dir.path(""), IN_MODIFY);
  const std::string err_path = dir.path("stderr");
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int keys = -1, out = -1;
  // strace apart: the program is this process's child, and its number is
  // in the name of the file the backup is written into before it is named.
  const pid_t pid =
      start_zantype({"--unit", "D", "--log", log(), "--backup", dir.path("saved"), hd0(), hd1()},
                    &keys, &out, false, err, {"fsync", "delay_enter=2000000:when=1", {}, true});
  close(err);
  ASSERT_GT(pid, 0);
  // The keys are there from the start, as fast as any typist.
  EXPECT_EQ(write(keys, "2W\r", 3), 3);
  close(keys);
  // The backup's bytes are in its file; its fsync waits.
  ASSERT_TRUE(watch.wait_for("saved-0x80.bin.incomplete-" + std::to_string(pid), 1));
  ASSERT_TRUE(images::write_image(hd0(), other_first));
  std::string shown;
  read_to_end(out, shown);
  close(out);
  const int status = wait_for_child(pid, waiting::deadline_seconds);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_TRUE(image_is(hd0(), other_first));
  EXPECT_EQ(logged_events(log(), {pid}),
            "unit 4 1\nwrite 0x80 refused: changed by another program\nwrite 0x81 ok\n");
  EXPECT_EQ(images::read_file(dir.path("saved-0x80.bin")),
            images::image_bytes(first_disk(), images::sector_size));
}

// SIGTERM comes at the first fsync. The ending signals are held over
// the whole write-back: both disks are written and logged, the screen so far
// goes out, then the signal ends the program.
TEST_F(WriteSafety, EndingSignalWaitsForTheWholeWriteBack) {
  write_disks(first_disk(), second_disk());
  run_options options;
  options.fault = {"fsync", "signal=SIGTERM:when=1"};
  const run_result r = run("2W\r", options);
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(logged_events(log(), {r.pid}), "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n");
  EXPECT_TRUE(image_is(hd0(), first_disk_after_2w()));
  EXPECT_TRUE(image_is(hd1(), second_disk()));
  EXPECT_TRUE(same_bytes("output", r.out, screen_until_2w().bytes()));

  // A write-back that changes both disks (a ZAN move waiting for leaving,
  // then partition 5 made read-only), typed or made by --set: the signal at
  // disk 0x80's fsync waits until disk 0x81 is written and logged too.
  boot_sector moved = first_disk();
  moved.set(1, {0x00, 0x50, 4096}).set(2, {0x80, 0x04, 2048});
  boot_sector second_read_only = second_disk();
  second_read_only.set(1, {0x00, 0x50, 100});
  for (const bool scripted : {false, true}) {
    SCOPED_TRACE(scripted ? "--set" : "keyed");
    write_disks(first_disk(), second_disk());
    remove(log().c_str());
    const run_result both = scripted
                                ? run_zantype({"--set", "2=zan", "--demote-to", "r", "--set", "5=r",
                                               "--unit", "D", "--log", log(), hd0(), hd1()},
                                              "", dir, options)
                                : run("2DR5R\r", options);
    EXPECT_FALSE(both.exited);
    EXPECT_EQ(logged_events(log(), {both.pid}), "unit 5 0\nwrite 0x80 ok\nwrite 0x81 ok\n");
    EXPECT_TRUE(image_is(hd0(), moved));
    EXPECT_TRUE(image_is(hd1(), second_read_only));
  }
}

} // namespace
} // namespace e2e
