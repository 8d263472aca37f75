// The hosted program guarding its disks: wrong command lines, one disk named
// twice, a disk in use by another instance, a read-only image, a vanished
// screen.
#include "e2e_fixture.h"
#include "watched_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>

using images::boot_sector;

namespace e2e {
namespace {

// The screen of "2", "W" and RETURN on these disks when the write of disk
// 0x80 (and, with two failures, then that of 0x81) fails as a write fault
// with the given extended-error class.
std::string failed_write_screen(int error_class, int failures = 1) {
  expected::screen want = screen_until_2w();
  for (int i = 0; i < failures; ++i)
    want.device_error("Schreibfehler", 29, error_class, 4, 2);
  want.listing(expected::partitions({first_disk_after_2w(), second_disk()}), 'D');
  want.selection_prompt(8);
  want.return_answer();
  return want.bytes();
}

using Hardening = editor_run;

// A wrong command line says what is wrong, names an option it does not know,
// and points to --help; nothing is started.
TEST_F(Hardening, WrongCommandLineNamesTheProblem) {
  write_disks(first_disk(), second_disk());
  mkdir(dir.path("logdir").c_str(), 0755);
  const std::vector<std::pair<std::vector<std::string>, std::string>> wrong = {
      {{}, "zantype: HD0 is missing\n"},
      {{"--unit", "9", hd0()}, "zantype: --unit takes one drive letter, A to Z\n"},
      {{"--bogus", hd0()}, "zantype: unrecognized option '--bogus'\n"},
      {{"--bogus=1", hd0()}, "zantype: unrecognized option '--bogus=1'\n"},
      {{"--vers", hd0()}, "zantype: unrecognized option '--vers'\n"},
      {{"-x", hd0()}, "zantype: unrecognized option '-x'\n"},
      {{"--\x1b[2J", hd0()}, "zantype: unrecognized option '--\\x1b[2J'\n"},
      {{hd0(), hd1(), hd1()}, "zantype: at most two disks, HD0 and HD1\n"},
      {{"--set", "5", hd0()}, "zantype: --set 5: not N=ROLE: the role is missing\n"},
      {{"--set", "\x1b[2J=r", hd0()},
       "zantype: --set \\x1b[2J=r: not N=ROLE: N is a partition number\n"},
      {{"--set", "5=r", "--demote-to", "w", hd0()}, "zantype: --demote-to goes with --set N=zan\n"},
      {{"--lock-wait", "soon", hd0()},
       "zantype: --lock-wait takes seconds, 0 to 3600 (such as 5 or 0.5)\n"},
      {{"--list", "--sector-size", "1000", hd0()},
       "zantype: --sector-size takes 512, 1024, 2048 or 4096 (bytes)\n"},
  };
  for (const auto &[args, problem] : wrong) {
    SCOPED_TRACE(problem);
    const run_result r = run_zantype(args, "\r", dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, problem + "Try 'zantype --help' for more information.\n");
  }
  for (const std::string &log_path : {dir.path("logdir"), dir.path("logdir/\x1b[2J/log")}) {
    SCOPED_TRACE(log_path);
    const run_result r = run_zantype({"--log", log_path, hd0()}, "\r", dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot open log"), std::string::npos);
    // A name that would clear the terminal is told escaped.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  }
  EXPECT_TRUE(image_is(hd0(), first_disk()));
}

// --version and -V print the build's version alone; --help ends with it and
// the manual page. Neither needs a disk.
TEST_F(Hardening, VersionAndHelp) {
  const std::string version = std::string("zantype ") + ZANTYPE_VERSION + "\n";
  EXPECT_TRUE(std::regex_match(version, std::regex("zantype [0-9]+\\.[0-9]+\\.[0-9]+\n")));
  for (const char *option : {"--version", "-V"}) {
    SCOPED_TRACE(option);
    const run_result r = run_zantype({option}, "", dir);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, version);
    EXPECT_EQ(r.err, "");
  }
  const run_result r = run_zantype({"--help"}, "", dir);
  EXPECT_EQ(r.exit_code, 0);
  const size_t last = r.out.rfind('\n', r.out.size() - 2);
  ASSERT_NE(last, std::string::npos);
  const std::string last_line = r.out.substr(last + 1);
  EXPECT_EQ(last_line.rfind(version.substr(0, version.size() - 1) + " ", 0), 0u) << last_line;
  EXPECT_NE(last_line.find("zantype(8)"), std::string::npos) << last_line;
  // The help fits a terminal of 80 columns.
  size_t start = 0;
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 80u) << r.out.substr(start, end - start);
}

// One disk named twice is refused, in --list too; the refused start makes
// no log.
TEST_F(Hardening, OneDiskNamedTwiceIsRefused) {
  write_disks(first_disk(), second_disk());
  ASSERT_EQ(link(hd0().c_str(), dir.path("hard_link").c_str()), 0);
  ASSERT_EQ(symlink(hd0().c_str(), dir.path("sym_link").c_str()), 0);
  // A name that would clear the terminal is told escaped, as --list shows it.
  const std::string clearing = dir.path("sym\x1b[2J");
  ASSERT_EQ(symlink(hd0().c_str(), clearing.c_str()), 0);
  for (const std::string &other : {hd0(), dir.path("hard_link"), dir.path("sym_link"), clearing}) {
    for (const bool list : {false, true}) {
      SCOPED_TRACE(other + (list ? ", --list" : ""));
      const run_result r =
          run_zantype(list ? std::vector<std::string>{"--list", hd0(), other}
                           : std::vector<std::string>{"--log", log(), hd0(), other},
                      "2DW\r", dir);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find("are the same disk"), std::string::npos);
      EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
      EXPECT_NE(access(log().c_str(), F_OK), 0) << "the refused start made the log";
      EXPECT_TRUE(image_is(hd0(), first_disk()));
    }
  }
}

// The log is never one of the disks, under any name: log lines appended to
// an image would end up in the disk.
TEST_F(Hardening, LogThatIsADiskIsRefused) {
  write_disks(first_disk(), second_disk());
  ASSERT_EQ(link(hd0().c_str(), dir.path("hard_link").c_str()), 0);
  ASSERT_EQ(symlink(hd1().c_str(), dir.path("sym_link").c_str()), 0);
  for (const std::string &log_path : {hd0(), hd1(), dir.path("hard_link"), dir.path("sym_link")}) {
    SCOPED_TRACE(log_path);
    const run_result r = run_zantype({"--unit", "D", "--log", log_path, hd0(), hd1()}, "2W\r", dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("is the disk"), std::string::npos) << r.err;
    EXPECT_TRUE(image_is(hd0(), first_disk()));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
}

// A running instance holds its images; a second one, naming either image
// as either disk, does not start.
TEST_F(Hardening, DiskInUseByAnotherInstanceIsRefused) {
  write_disks(first_disk(), second_disk());
  ASSERT_TRUE(images::write_image(dir.path("other.img"), second_disk()));
  int keys = -1, out = -1;
  const pid_t first = start_zantype({"--unit", "D", hd0(), hd1()}, &keys, &out);
  ASSERT_GT(first, 0);
  std::string seen;
  // The selection prompt is up: the images have been opened and locked.
  ASSERT_TRUE(read_until(out, "\x1b[14;64f", seen));

  for (const auto &disks : std::vector<std::vector<std::string>>{
           {hd0()}, {dir.path("other.img"), hd1()}, {dir.path("other.img"), hd0()}}) {
    SCOPED_TRACE(::testing::PrintToString(disks));
    // Refused at once: LockHeldForAMomentIsWaitedFor waits.
    std::vector<std::string> args = {"--lock-wait", "0", "--log", log()};
    args.insert(args.end(), disks.begin(), disks.end());
    const run_result r = run_zantype(args, "2W\r", dir);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("is locked by another program"), std::string::npos);
  }
  EXPECT_NE(access(log().c_str(), F_OK), 0) << "a refused start made the log";

  close(keys);
  const int status = wait_for_child(first, waiting::deadline_seconds);
  close(out);
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(image_is(hd0(), first_disk()));
  EXPECT_TRUE(image_is(hd1(), second_disk()));
  // Once it has ended, the disks are free again.
  EXPECT_EQ(run_zantype({hd0(), hd1()}, "\r", dir).exit_code, 0);
}

// A non-blocking standard input whose keys come later than the program
// asks for them: it waits for them, and the change is made.
TEST_F(Hardening, NonBlockingInputWaitsForLateKeys) {
  write_disks(first_disk(), second_disk());
  int keys = -1, out = -1;
  const pid_t pid = start_zantype({"--unit", "D", "--log", log(), hd0(), hd1()}, &keys, &out,
                                  /*nonblocking_input=*/true);
  ASSERT_GT(pid, 0);
  std::string seen;
  ASSERT_TRUE(read_until(out, "\x1b[14;64f", seen));
  long long read_before = -1;
  for (const char *late : {"2", "W", "\r"}) {
    // Each key comes once the program, the key before read, waits for it.
    ASSERT_TRUE(comes_to(
        pid,
        [&](const process_view &v) { return waits_for_a_key(v) && v.bytes_read > read_before; },
        "the program waiting for the next key"));
    read_before = view_of(pid).bytes_read;
    ASSERT_EQ(write(keys, late, 1), 1);
  }
  const int status = wait_for_child(pid, waiting::deadline_seconds);
  close(keys);
  close(out);
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(logged_events(log(), {pid}), "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n");
  EXPECT_TRUE(image_is(hd0(), first_disk_after_2w()));
}

// Keys from a pipe and the screen into another: no terminal to keep sane,
// so an ending signal while the program waits for a key ends it by the
// signal's own action. The screen drawn before the wait is all out, and
// nothing more comes.
TEST_F(Hardening, EndingSignalWithoutATerminalEndsTheKeyWait) {
  write_disks(first_disk(), second_disk());
  int keys = -1, out = -1;
  const pid_t pid = start_zantype({"--unit", "D", "--log", log(), hd0(), hd1()}, &keys, &out);
  ASSERT_GT(pid, 0);
  std::string seen;
  ASSERT_TRUE(read_until(out, "\x1b[14;64f", seen));
  ASSERT_TRUE(comes_to(pid, waits_for_a_key, "the program waiting for a key"));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const int status = wait_for_child(pid, waiting::deadline_seconds);
  read_to_end(out, seen); // the rest, up to the end of the pipe
  close(keys);
  close(out);
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(seen.substr(seen.size() - 8), "\x1b[14;64f");
  EXPECT_EQ(logged_events(log(), {pid}), "");
  EXPECT_TRUE(image_is(hd0(), first_disk()));
}

// A read-only image is listed; its write fails with the device error of a
// write fault, the writable second disk is written all the same, and the
// run ends with status 3. Each way an image can be read-only: no write
// permission (EACCES), a read-only mount (EROFS), an immutable file (EPERM).
TEST_F(Hardening, ReadOnlyImageIsListedAndItsWriteFails) {
  const std::string mounted = dir.path("ro");
  const struct {
    const char *cause;
    bool unprivileged;
    std::string setup, undo; // shell commands; "$1" is hd0.img
    std::string image;       // the path of disk 0x80 in the run
    std::string words;       // the cause as --set tells it
  } cases[] = {
      {"EACCES", true, "chmod 0444 \"$1\"", "chmod 0644 \"$1\"", hd0(), "Permission denied"},
      {"EROFS", false,
       "mkdir -p \"$2\" && mount --bind \"$3\" \"$2\" && mount -o remount,ro,bind \"$2\"",
       "umount \"$2\"", mounted + "/hd0.img", "Read-only file system"},
      {"EPERM", false, "chattr +i \"$1\"", "chattr -i \"$1\"", hd0(), "Operation not permitted"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cause);
    write_disks(first_disk(), second_disk());
    chmod(hd1().c_str(), 0666);
    remove(log().c_str());
    std::ofstream{log()};
    chmod(log().c_str(), 0666);
    auto shell = [&](const std::string &command) {
      return run_tool({"sh", "-c", command, "sh", hd0(), mounted, dir.path()}, tool_output::none)
          .status;
    };
    if (shell(c.setup) != 0) {
      // Not every machine lets a test mount or make a file immutable.
      shell(c.undo);
      std::printf("read-only image by %s: not supported here, not tried\n", c.cause);
      continue;
    }
    run_options options;
    options.unprivileged = c.unprivileged;
    const run_result r =
        run_zantype({"--unit", "D", "--log", log(), c.image, hd1()}, "2W\r", dir, options);
    // --set finds it before it does anything: no unit driver told, no
    // line of a change, no log line; standard error names the disk and the
    // cause, status 2.
    const std::string logged = file_text(log());
    const run_result set =
        run_zantype({"--set", "2=w", "--unit", "D", "--log", log(), c.image, hd1(), "--json"}, "",
                    dir, options);
    EXPECT_EQ(set.exit_code, 2);
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(set.err, "zantype: disk 0x80 (" + c.image + ") could not be written: " + c.words +
                           "; nothing was changed\n");
    EXPECT_EQ(file_text(log()), logged) << "a refused --set wrote into its log";
    // A dry run foresees it without writing: the disk is named, status 2,
    // and its document says that the disk would not be written, and why.
    const run_result dry =
        run_zantype({"--set", "2=w", "--dry-run", "--unit", "D", "--log", log(), c.image, hd1()},
                    "", dir, options);
    const run_result dry_json = run_zantype(
        {"--set", "2=w", "--dry-run", "--json", "--unit", "D", c.image, hd1()}, "", dir, options);
    shell(c.undo);
    EXPECT_EQ(dry.exit_code, 2);
    EXPECT_EQ(dry.err,
              "zantype: disk 0x80 (" + c.image + ") could not be written: " + c.words + "\n");
    EXPECT_NE(dry.out.find(": would not be written (" + c.words + "); 1 byte would change\n"),
              std::string::npos)
        << dry.out;
    EXPECT_EQ(dry_json.exit_code, 2);
    EXPECT_NE(dry_json.out.find("\"written\": false, \"error\": \"" + c.words + "\""),
              std::string::npos)
        << dry_json.out;

    EXPECT_TRUE(same_bytes("output", r.out, failed_write_screen(3)));
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(logged_events(log(), {r.pid}), "unit 4 1\nwrite 0x80 error\nwrite 0x81 ok\n");
    EXPECT_TRUE(image_is(hd0(), first_disk()));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
}

// A standard descriptor closed at the start is no free slot for an image:
// neither the screen, nor a refusal message, nor the reading of keys ever
// meets a disk.
TEST_F(Hardening, ClosedStandardDescriptorNeverBecomesAnImage) {
  // Read as keys, the first two bytes of the sector would turn partition 2
  // into write/read.
  boot_sector keys_inside = first_disk();
  keys_inside.bytes()[0] = '2';
  keys_inside.bytes()[1] = 'W';
  boot_sector changed = keys_inside;
  changed.set(2, {0x00, 0x51, 2048});
  expected::screen listed;
  listed.start_up();
  listed.header(8);
  listed.listing(expected::partitions({keys_inside, second_disk()}), 'D');
  listed.selection_prompt(8);

  const struct {
    int closed;
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    boot_sector hd0_after;
  } cases[] = {
      // Standard input reads as ended.
      {0, {"--unit", "D", hd0(), hd1()}, 1, listed.bytes(), keys_inside},
      // The screen goes nowhere; the change is made.
      {1, {"--unit", "D", hd0(), hd1()}, 0, "", changed},
      // The refusal goes nowhere.
      {2, {hd0(), hd0()}, 2, "", keys_inside},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.closed);
    write_disks(keys_inside, second_disk());
    run_options options;
    options.closed_descriptor = c.closed;
    const run_result r = run_zantype(c.args, "2W\r", dir, options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes("output", r.out, c.out));
    EXPECT_TRUE(image_is(hd0(), c.hd0_after));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
}

// Only a file or a block device is a disk. A FIFO (which nobody may ever
// write) or a character device fails at start as a directory does: as disk
// 0x80 with the device error, as disk 0x81 silently left out.
TEST_F(Hardening, FifoOrCharacterDeviceIsNoDisk) {
  write_disks(first_disk(), second_disk());
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0444), 0);
  expected::screen no_disk;
  no_disk.start_up();
  no_disk.device_error("Unbekannter Datentraegertyp", 26, 9, 4, 2);
  expected::screen first_alone;
  first_alone.start_up();
  first_alone.header(4);
  first_alone.listing(expected::partitions({first_disk()}), 'D');
  first_alone.selection_prompt(4);
  first_alone.return_answer();

  const struct {
    const char *what;
    std::vector<std::string> disks;
    bool unprivileged; // the FIFO can then be opened for reading only
    int exit_code;
    std::string out;
  } cases[] = {
      {"FIFO as 0x80", {fifo, hd1()}, false, 255, no_disk.bytes()},
      {"read-only FIFO as 0x80", {fifo, hd1()}, true, 255, no_disk.bytes()},
      {"read-only FIFO as 0x81", {hd0(), fifo}, true, 0, first_alone.bytes()},
      {"character device as 0x80", {"/dev/zero", hd1()}, false, 255, no_disk.bytes()},
      {"/dev/null as 0x80", {"/dev/null", hd1()}, false, 255, no_disk.bytes()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--unit", "D"};
    args.insert(args.end(), c.disks.begin(), c.disks.end());
    run_options options;
    options.unprivileged = c.unprivileged;
    const run_result r = run_zantype(args, "\r", dir, options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_TRUE(same_bytes("output", r.out, c.out));
    // A refused first disk is named on standard error, after the screen.
    EXPECT_EQ(r.err, c.exit_code == 255
                         ? "zantype: " + c.disks[0] + ": neither a file nor a block device\n"
                         : "");
  }
  // --list refuses them from their stat alike, with the editor's words.
  for (const std::string &path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE("--list " + path);
    const run_result r = run_zantype({"--list", path, hd1()}, "", dir);
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Unbekannter Datentraegertyp\nZAN error = 26, class = 9, action = 4, locus = 2\n"
              "zantype: " +
                  path + ": neither a file nor a block device\n");
  }
  EXPECT_TRUE(image_is(hd0(), first_disk()));
  EXPECT_TRUE(image_is(hd1(), second_disk()));

  // A path that another program turns into a FIFO after the program's stat
  // of it and before its open: the open's own fstat refuses it in the same
  // words. The stat is a stat or an fstatat, as the C library makes it.
  const std::string swapped = dir.path("swapped.img"), new_fifo = dir.path("new.fifo");
  ASSERT_TRUE(images::write_image(swapped, first_disk()));
  ASSERT_EQ(mkfifo(new_fifo.c_str(), 0644), 0);
  const std::string err_path = dir.path("stderr");
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int keys = -1, out = -1;
  const pid_t pid = start_zantype({"--unit", "D", swapped, hd1()}, &keys, &out, false, err,
                                  held_after("stat,newfstatat", 1, swapped));
  close(err);
  ASSERT_GT(pid, 0);
  const ::testing::AssertionResult held = comes_to(
      pid,
      [](const process_view &v) {
        return is_held_in(v, SYS_stat) || is_held_in(v, SYS_newfstatat);
      },
      "held at the end of its stat of the image");
  EXPECT_TRUE(held);
  if (held) {
    EXPECT_EQ(rename(new_fifo.c_str(), swapped.c_str()), 0);
  }
  EXPECT_TRUE(let_go(pid));
  close(keys);
  std::string shown;
  EXPECT_TRUE(read_to_end(out, shown));
  close(out);
  const int status = wait_for_child(pid, waiting::deadline_seconds);
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
  EXPECT_TRUE(same_bytes("output", shown, no_disk.bytes()));
  EXPECT_EQ(file_text(err_path), "zantype: " + swapped + ": neither a file nor a block device\n");
}

// The log may be a FIFO that something reads. One that nothing reads would
// hold the program up before its screen: it is refused at start.
TEST_F(Hardening, LogFifoNeedsAReader) {
  write_disks(first_disk(), second_disk());
  ASSERT_EQ(mkfifo(log().c_str(), 0644), 0);
  const run_result refused = run("2W\r");
  EXPECT_TRUE(refused.exited);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("is a FIFO that nothing reads"), std::string::npos) << refused.err;
  EXPECT_TRUE(image_is(hd0(), first_disk()));

  const int reader = open(log().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const run_result r = run("2W\r");
  std::string lines;
  char buffer[256];
  ssize_t n;
  while ((n = read(reader, buffer, sizeof buffer)) > 0)
    lines.append(buffer, static_cast<size_t>(n));
  close(reader);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(events_in(lines, {r.pid}), "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n");
  EXPECT_TRUE(image_is(hd0(), first_disk_after_2w()));
  EXPECT_TRUE(image_is(hd1(), second_disk()));
}

// A write whose fsync fails may not have reached the disk, and one whose
// sector cannot be read again first goes nowhere: each is a failed write,
// with the device error of a disk that cannot write, not a refusal. Disk
// 0x81 holds the bytes of its write already: it needs no fsync, but it
// needs the read.
TEST_F(Hardening, FailedFsyncOrRereadIsAFailedWrite) {
  const struct {
    const char *what;
    strace_fault fault;
    boot_sector hd0_after; // the fsync fails after the write went through
    int failures;
    std::string log;
    std::string err; // standard error names each failed write and its cause
  } cases[] = {
      {"fsync fails",
       {"fsync", "error=EIO"},
       first_disk_after_2w(),
       1,
       "unit 4 1\nwrite 0x80 error\nwrite 0x81 ok\n",
       "zantype: disk 0x80 (" + hd0() +
           "): the write of sector 0 failed: Input/output error; it may not hold the changes\n"
           "zantype: disk 0x81 (" +
           hd1() + ") holds its changes\n"},
      // The reads of both disks at the start, then the reads again before
      // their writes.
      {"read again fails",
       {"pread64", "error=EIO:when=3+", {hd0(), hd1()}},
       first_disk(),
       2,
       "unit 4 1\nwrite 0x80 error\nwrite 0x81 error\n",
       "zantype: disk 0x80 (" + hd0() +
           "): the write of sector 0 failed: Input/output error; it may not hold the changes\n"
           "zantype: disk 0x81 (" +
           hd1() +
           "): the write of sector 0 failed: Input/output error; it may not hold the changes\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    write_disks(first_disk(), second_disk());
    remove(log().c_str());
    run_options options;
    options.fault = c.fault;
    const run_result r = run("2W\r", options);

    EXPECT_TRUE(same_bytes("output", r.out, failed_write_screen(5, c.failures)));
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(logged_events(log(), {r.pid}), c.log);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(image_is(hd0(), c.hd0_after));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }

  // --set names the cause of a read again that fails, whatever it is, on
  // standard error and in its document. Its reads: both disks at the start,
  // both again before its calls, then each before its write.
  write_disks(first_disk(), second_disk());
  run_options options;
  options.fault = {"pread64", "error=EACCES:when=5+", {hd0(), hd1()}};
  const run_result set = run_zantype({"--set", "2=w", "--json", hd0(), hd1()}, "", dir, options);
  EXPECT_EQ(set.exit_code, 3);
  const std::string failed = "): the write of sector 0 failed: Permission denied; it may not hold "
                             "the changes\n";
  EXPECT_EQ(set.err,
            "zantype: disk 0x80 (" + hd0() + failed + "zantype: disk 0x81 (" + hd1() + failed);
  EXPECT_NE(set.out.find("\"written\": false, \"error\": \"Permission denied\""), std::string::npos)
      << set.out;
  EXPECT_TRUE(image_is(hd0(), first_disk()));
}

// Faults the program rides out, each a run of its own on the small disks:
// after a write whose fsync failed the disk may hold what was written, and
// the next write finds that there, goes out, and makes the disk good again;
// with nobody to see the screen (standard output's reader gone) the typed
// keys are not acted on and the program ends as at the end of input; a file
// system without locks (flock fails with ENOLCK) is no reason to refuse a
// disk, and the program goes on unlocked.
TEST_F(Hardening, FaultsThatDoNotStopTheRun) {
  run_options fsync_fails_once;
  fsync_fails_once.fault = {"fsync", "error=EIO:when=1"};
  run_options closed_output;
  closed_output.closed_output = true;
  run_options no_locks;
  no_locks.fault = {"flock", "error=ENOLCK"};
  // The read of --set's look for a change since its rehearsal: the write's
  // own check reads again.
  run_options reread_fails_once;
  reread_fails_once.fault = {"pread64", "error=EIO:when=2", {hd0()}};
  const struct {
    const char *what;
    run_options options;
    std::string keys;
    int exit_code;
    std::string log;
    boot_sector hd0_after;
    std::vector<std::string> set = {}; // --set ...: no keys are read
  } cases[] = {
      {"a write after a failed one goes out", fsync_fails_once, "2W2R\r", 0,
       "unit 4 1\nwrite 0x80 error\nwrite 0x81 ok\nunit 4 0\nwrite 0x80 ok\nwrite 0x81 ok\n",
       first_disk()}, // partition 2 read-only again
      {"vanished output ends as the end of input", closed_output, "2DW\r", 1, "", first_disk()},
      {"a file system without locks", no_locks, "2W\r", 0,
       "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n", first_disk_after_2w()},
      {"a failed read after the rehearsal is no change",
       reread_fails_once,
       "",
       0,
       "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n",
       first_disk_after_2w(),
       {"--set", "2=w"}},
      {"vanished output after --set's writes",
       closed_output,
       "",
       1,
       "unit 4 1\nwrite 0x80 ok\nwrite 0x81 ok\n",
       first_disk_after_2w(),
       {"--set", "2=w"}},
      {"vanished output of a dry run",
       closed_output,
       "",
       1,
       "",
       first_disk(),
       {"--set", "2=w", "--dry-run"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    write_disks(first_disk(), second_disk());
    remove(log().c_str());
    std::vector<std::string> args = c.set;
    for (const std::string &a :
         {std::string("--unit"), std::string("D"), std::string("--log"), log(), hd0(), hd1()})
      args.push_back(a);
    const run_result r =
        c.set.empty() ? run(c.keys, c.options) : run_zantype(args, c.keys, dir, c.options);
    if (!c.set.empty() && !c.options.closed_output) {
      EXPECT_EQ(r.out, "partition 2 (0x80 entry 2): 0x50 read-only -> 0x51 write-read\n");
    }
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // --set's lines are a script's output: losing them is said. The editor's
    // screen without a reader ends the editor as the end of input does.
    EXPECT_EQ(r.err, !c.set.empty() && c.options.closed_output
                         ? "zantype: standard output: Broken pipe\n"
                         : "");
    EXPECT_EQ(logged_events(log(), {r.pid}), c.log);
    EXPECT_TRUE(image_is(hd0(), c.hd0_after));
    EXPECT_TRUE(image_is(hd1(), second_disk()));
  }
}

// Writes to standard output that move only 64 bytes at a time: the rest
// follows in further writes, and the screen is the same byte for byte.
TEST_F(Hardening, ShortWritesOnStandardOutputKeepTheScreen) {
  write_disks(first_disk(), second_disk());
  const run_result plain = run("2W\r");
  write_disks(first_disk(), second_disk());
  run_options capped;
  capped.stand_in = "write64";
  const run_result r = run("2W\r", capped);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_GT(plain.out.size(), 64u);
  EXPECT_TRUE(same_bytes("output", r.out, plain.out));
  EXPECT_TRUE(image_is(hd0(), first_disk_after_2w()));
}

// Another program holding the lock of an image for a moment (flock(1) here,
// udev after a change) is waited for: after half a second standard error
// names it, and once it lets go the run goes ahead. --lock-wait 0 refuses at
// once; a lock still held at the bound is refused with status 2.
TEST_F(Hardening, LockHeldForAMomentIsWaitedFor) {
  ASSERT_EQ(run_tool({"flock", "--version"}, tool_output::none).status, 0)
      << "flock is missing: tools/install-deps.sh installs util-linux";
  const struct {
    const char *name;
    int locked;                    // 0: hd0, 1: hd1
    std::vector<std::string> wait; // --lock-wait and its value; none for the default
    bool released;                 // let go once the program says it waits
  } cases[] = {
      // Let go only where the program's bound is far beyond any delay of a
      // busy machine; the default bound is seen to end.
      {"the default wait, disk 0x80", 0, {}, false},
      {"a long wait, disk 0x81", 1, {"--lock-wait", "60"}, true},
      {"no wait", 0, {"--lock-wait", "0"}, false},
      {"a wait that ends", 1, {"--lock-wait", "0.75"}, false},
      // Told after half a second: a wait that ends then is only refused.
      {"a wait that ends at the moment of telling", 0, {"--lock-wait", "0.5"}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    write_disks(first_disk(), second_disk());
    unlink(log().c_str());
    const std::string locked = c.locked == 0 ? hd0() : hd1();
    // flock holds the lock until its cat has read standard input to the end.
    // No end of a pipe is inherited but through standard descriptors: the
    // program must not keep the holder's input open.
    int hold_in[2], hold_out[2], err[2];
    ASSERT_EQ(pipe2(hold_in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(hold_out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      dup2(hold_in[0], 0);
      dup2(hold_out[1], 1);
      execlp("flock", "flock", locked.c_str(), "sh", "-c", "echo held; exec cat", nullptr);
      _exit(127);
    }
    close(hold_in[0]);
    close(hold_out[1]);
    std::string held;
    ASSERT_TRUE(read_until(hold_out[0], "held\n", held));

    std::vector<std::string> args = c.wait;
    for (const std::string &a : {std::string("--set"), std::string("2=w"), std::string("--unit"),
                                 std::string("D"), std::string("--log"), log(), hd0(), hd1()})
      args.push_back(a);
    int keys = -1, out = -1;
    const double started = waiting::now_seconds();
    const pid_t pid = start_zantype(args, &keys, &out, false, err[1]);
    close(err[1]);
    ASSERT_GT(pid, 0);
    const std::string waiting = "zantype: waiting for the lock on " + locked +
                                ", held by flock (process " + std::to_string(holder) +
                                "), for up to ";
    std::string told;
    if (c.released) {
      EXPECT_TRUE(read_until(err[0], waiting, told)) << told;
      close(hold_in[1]);
    }
    read_to_end(err[0], told); // to the end of standard error
    const int status = wait_for_child(pid, waiting::deadline_seconds);
    const double ran = waiting::now_seconds() - started;
    if (!c.released)
      close(hold_in[1]);
    EXPECT_NE(wait_for_child(holder, waiting::deadline_seconds), -1);
    close(hold_out[0]);
    close(err[0]);
    close(keys);
    close(out);
    ASSERT_NE(status, -1);
    ASSERT_TRUE(WIFEXITED(status));

    const std::string seconds = c.wait.empty() ? "5 seconds" : c.wait[1] + " seconds";
    const std::string refused = "zantype: " + locked +
                                " is locked by another program: flock (process " +
                                std::to_string(holder) + ")";
    if (c.released) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(told, waiting + seconds + " (--lock-wait)\n");
      EXPECT_TRUE(image_is(hd0(), first_disk_after_2w()));
    } else if (!c.wait.empty() && c.wait[1] == "0") {
      EXPECT_EQ(WEXITSTATUS(status), 2);
      EXPECT_EQ(told, refused + "\n");
      EXPECT_TRUE(image_is(hd0(), first_disk()));
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 2);
      const bool told_waiting = c.wait.empty() || std::stod(c.wait[1]) > 0.5;
      EXPECT_EQ(told, (told_waiting ? waiting + seconds + " (--lock-wait)\n" : "") + refused +
                          ", still after " + seconds + "; --lock-wait SECONDS waits longer\n");
      EXPECT_TRUE(image_is(hd0(), first_disk()));
      // The wait is as long as its bound: the run, its start included, no
      // shorter (a bound from below, which a busy machine only lengthens).
      EXPECT_GE(ran, c.wait.empty() ? 5.0 : std::stod(c.wait[1]));
    }
  }
}

} // namespace
} // namespace e2e
