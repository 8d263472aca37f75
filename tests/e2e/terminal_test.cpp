// The hosted program on a pseudo-terminal: raw mode while it runs, the
// terminal's settings exactly as before once it has ended (also when a
// signal ends it), and terminal key sequences arriving as PC keys.
#include "e2e_fixture.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

using images::boot_sector;

namespace e2e {
namespace {

bool same_settings(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

class terminal_run : public editor_run {
protected:
  // Standard error on `error_fd` when one is given, otherwise on the same
  // terminal as standard input and output; `preload` loaded ahead of all
  // other libraries when not empty.
  void start(const std::vector<std::string> &args, int error_fd = -1,
             const std::string &preload = "") {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    std::string program = zantype_path();
    std::vector<char *> argv = {program.data()};
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(error_fd >= 0 ? error_fd : slave, 2);
      close(master);
      if (!preload.empty()) {
        setenv("LD_PRELOAD", preload.c_str(), 1);
        // As in run_zantype: the sanitizer runtime need not come first here.
        const char *asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
  }

  // Starts the program as a shell starts a job: the session's leader stays
  // behind as its parent, and the program's own process group is the
  // terminal's foreground. (Alone in its session the program would be an
  // orphaned process group, which the stop signals do not stop.)
  void start_job(const std::vector<std::string> &args) {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    std::string program = zantype_path();
    std::vector<char *> argv = {program.data()};
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int job_pipe[2];
    ASSERT_EQ(pipe(job_pipe), 0);
    pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      close(master);
      close(job_pipe[0]);
      const pid_t child = fork();
      if (child == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(slave, getpid());
        signal(SIGTTOU, SIG_DFL);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(job_pipe[1]);
        execv(argv[0], argv.data());
        _exit(127);
      }
      (void)!write(job_pipe[1], &child, sizeof child);
      int status = 0;
      waitpid(child, &status, 0);
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ASSERT_GT(pid, 0);
    close(job_pipe[1]);
    ASSERT_EQ(read(job_pipe[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
    close(job_pipe[0]);
  }

  // Whether the job is stopped within a few seconds.
  bool stopped() {
    for (int i = 0; i < 2500; ++i) {
      const std::string stat = file_text("/proc/" + std::to_string(job) + "/stat");
      const size_t end_of_name = stat.rfind(") ");
      if (end_of_name != std::string::npos && stat[end_of_name + 2] == 'T')
        return true;
      usleep(2000);
    }
    return false;
  }

  // Whether the terminal is in raw mode within a few seconds.
  bool raw_within_seconds() {
    for (int i = 0; i < 2500; ++i) {
      termios now;
      if (tcgetattr(slave, &now) == 0 && !(now.c_lflag & (ICANON | ECHO | ISIG)))
        return true;
      usleep(2000);
    }
    return false;
  }

  void type(const std::string &keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  ::testing::AssertionResult shows(const std::string &needle) {
    if (read_until(master, needle, seen, 30))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not shown within 30 s";
  }

  // The wait status, once the program has ended.
  int ended() {
    const int status = wait_for_child(pid, 30);
    pid = -1;
    return status;
  }

  // Waits for the end: an exit with `code`.
  ::testing::AssertionResult ends_with(int code) {
    const int status = ended();
    if (status == -1)
      return ::testing::AssertionFailure() << "still running after 30 s";
    if (!WIFEXITED(status))
      return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) != code)
      return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(status);
    return ::testing::AssertionSuccess();
  }

  // All write calls of the ended program, counted by the kernel: read from
  // its process entry before it is reaped (ended() then reaps it).
  long write_calls_at_end() {
    for (int polls = 0;; ++polls) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return -1;
      if (info.si_pid == pid)
        break;
      if (polls == 15000) // 30 s
        return -1;
      usleep(2000);
    }
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    long value = 0;
    while (io >> name >> value)
      if (name == "syscw:")
        return value;
    return -1;
  }

  bool settings_restored() {
    termios after;
    return tcgetattr(slave, &after) == 0 && same_settings(before, after);
  }

  void TearDown() override {
    if (job > 0) {
      kill(job, SIGKILL);
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0)
      close(master);
    if (slave >= 0)
      close(slave);
  }

  int master = -1, slave = -1;
  pid_t pid = -1;
  pid_t job = -1; // the program, when started as a job: pid is then its parent
  termios before{};
  std::string seen;
};

using Terminal = terminal_run;

// The selection prompt of 4 partitions waits at row 9, column 63; the
// new-type prompt with D offered at row 10, column 72.
const std::string selection_cursor = "\x1b[10;64f";
const std::string new_type_cursor = "\x1b[11;73f";
const std::string message_row_cleared = "\x1b[24;1f" + std::string(80, ' ');

TEST_F(Terminal, KeysArriveAsPcKeysAndSettingsComeBack) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  start({"--unit", "D", "--log", log(), hd0()});
  ASSERT_TRUE(shows(selection_cursor));

  // A lone ESC is the key 27: echoed, not a digit, asked again.
  type("\x1b");
  ASSERT_TRUE(shows(selection_cursor + "\x1b" + message_row_cleared));

  type("2");
  ASSERT_TRUE(shows(new_type_cursor));
  // Cursor up: the zero byte, echoed and no answer, then its scan code 0x48
  // as the next answer, "H", which is no choice either.
  type("\x1b[A");
  ASSERT_TRUE(shows(new_type_cursor + std::string(1, '\0') + message_row_cleared));
  ASSERT_TRUE(shows(new_type_cursor + "H" + message_row_cleared));
  // Insert: scan code 0x52, "R": partition 2 becomes read-only again, at once.
  type("\x1b[2~");
  ASSERT_TRUE(shows(new_type_cursor + "R" + message_row_cleared));
  ASSERT_TRUE(shows(selection_cursor));
  type("\r");

  EXPECT_TRUE(ends_with(0));
  EXPECT_TRUE(settings_restored());
  EXPECT_EQ(file_text(log()), "unit 4 0\nwrite 0x80 ok\n");
}

// In numeric mode the terminal's backspace key erases the last digit.
TEST_F(Terminal, BackspaceKeyErasesInNumericMode) {
  ASSERT_TRUE(images::write_image(hd0(), images::demo_first_disk()));
  start({"--unit", "D", hd0()});
  ASSERT_TRUE(shows("\x1b[21;64f"));
  type("12\x7f");
  ASSERT_TRUE(shows("12\b \b"));
  type("\x7f\x7f\r");
  EXPECT_TRUE(ends_with(0));
  EXPECT_TRUE(settings_restored());
}

TEST_F(Terminal, EndOfInputRestoresSettings) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  start({hd0()});
  ASSERT_TRUE(shows(selection_cursor));
  // Ctrl-D is an ordinary key in raw mode; the end comes from the hangup of
  // the terminal's other side.
  type("\x04");
  ASSERT_TRUE(shows(selection_cursor + "\x04"));
  close(slave);
  slave = -1;
  close(master);
  master = -1;
  const int status = ended();
  ASSERT_NE(status, -1);
  // Without the terminal there is nothing to restore; the program ends as at
  // the end of input, or of the hangup signal.
  EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 1) ||
              (WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP));
  EXPECT_TRUE(image_is(hd0(), first_disk()));
}

// A screen update goes out in one write: the first screen, then one per
// answer, the listing redrawn after a ZAN move included. A signal while the
// program waits for a key adds none, and nothing else writes (no log, no
// sector before leaving).
TEST_F(Terminal, EachScreenUpdateIsOneWrite) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  start({"--unit", "D", hd0()});
  ASSERT_TRUE(shows(selection_cursor));
  type("2");
  ASSERT_TRUE(shows(new_type_cursor));
  type("D");
  ASSERT_TRUE(shows("\x1b[12;66f"));
  type("W");
  ASSERT_TRUE(shows("W" + message_row_cleared));
  ASSERT_TRUE(shows(selection_cursor));
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(write_calls_at_end(), 4);
  EXPECT_NE(ended(), -1);
}

class TerminalSignal : public terminal_run, public ::testing::WithParamInterface<int> {};

// A signal after a ZAN move that is still pending: settings restored, the
// move not written, and the program dies of the signal.
TEST_P(TerminalSignal, EndsWithSettingsRestoredAndNothingWritten) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  start({"--unit", "D", "--log", log(), hd0()});
  ASSERT_TRUE(shows(selection_cursor));
  type("2D");
  ASSERT_TRUE(shows("\x1b[12;66f"));
  type("W");
  ASSERT_TRUE(shows("W" + message_row_cleared));
  ASSERT_TRUE(shows(selection_cursor));
  ASSERT_EQ(kill(pid, GetParam()), 0);
  const int status = ended();
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), GetParam());
  EXPECT_TRUE(settings_restored());
  EXPECT_EQ(file_text(log()), "");
  EXPECT_TRUE(image_is(hd0(), first_disk()));
}

// Leaving after a ZAN move ends with one line on standard error when that is
// a terminal; standard output gets nothing of it. The line says whether the
// boot sectors were written; after a failed write nothing restarts.
TEST_F(Terminal, ZanMoveEndsWithOneLineOnStandardError) {
  const std::string written = "zantype: the boot sectors were written; a PC would restart now\r\n";
  const std::string not_written = "zantype: the boot sectors were not written (the reason is on "
                                  "the screen); a PC would not restart\r\n";
  const struct {
    const char *what;
    std::string preload;
    bool second_immutable;
    int exit_status;
    std::string log, line;
  } cases[] = {
      {"written", "", false, 0, "write 0x80 ok\nwrite 0x81 ok\nrestart\n", written},
      {"fsync failed", fsync_fails_library(), false, 3, "write 0x80 error\nwrite 0x81 error\n",
       not_written},
      {"disk 0x81 read-only", "", true, 3, "write 0x80 ok\nwrite 0x81 error\n", not_written},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    write_disks(first_disk(), second_disk());
    remove(log().c_str());
    if (c.second_immutable && run_tool({"chattr", "+i", hd1()}, tool_output::none).status != 0) {
      std::printf("disk 0x81 immutable: not supported here, not tried\n");
      continue;
    }
    int error_master = -1, error_slave = -1;
    ASSERT_EQ(openpty(&error_master, &error_slave, nullptr, nullptr, nullptr), 0);
    seen.clear();
    start({"--log", log(), hd0(), hd1()}, error_slave, c.preload);
    // With eight partitions the selection prompt stands on row 13.
    EXPECT_TRUE(shows("\x1b[14;64f"));
    type("2DR\r");
    EXPECT_TRUE(ends_with(c.exit_status));
    if (c.second_immutable)
      run_tool({"chattr", "-i", hd1()}, tool_output::none);
    EXPECT_EQ(file_text(log()), c.log);

    std::string error;
    EXPECT_TRUE(read_until(error_master, "\n", error, 10));
    EXPECT_EQ(error, c.line);
    read_until(master, "restart", seen, 1);
    EXPECT_EQ(seen.find("zantype:"), std::string::npos);
    close(error_master);
    close(error_slave);
    close(master);
    close(slave);
    master = slave = -1;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(sigabbrev_np(info.param));
                         });

class TerminalStop : public terminal_run, public ::testing::WithParamInterface<int> {};

// A stop hands the terminal back as it was (SIGSTOP cannot be caught, so
// not then); on continuing the program takes its raw mode again, whatever
// the shell did to the settings meanwhile, and a change goes through.
TEST_P(TerminalStop, ContinuesInRawMode) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  start_job({"--unit", "D", "--log", log(), hd0()});
  ASSERT_TRUE(shows(selection_cursor));
  ASSERT_EQ(kill(job, GetParam()), 0);
  ASSERT_TRUE(stopped());
  if (GetParam() != SIGSTOP) {
    EXPECT_TRUE(settings_restored());
  }
  // What a shell does before its prompt: its own settings.
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
  ASSERT_EQ(kill(job, SIGCONT), 0);
  ASSERT_TRUE(raw_within_seconds());

  seen.clear();
  type("2W");
  ASSERT_TRUE(shows(new_type_cursor + "W" + message_row_cleared));
  ASSERT_TRUE(shows(selection_cursor));
  type("\r");
  EXPECT_TRUE(ends_with(0));
  EXPECT_TRUE(settings_restored());
  EXPECT_EQ(file_text(log()), "unit 4 1\nwrite 0x80 ok\n");
  boot_sector first_after = first_disk();
  first_after.set(2, {0x00, 0x51, 2048});
  EXPECT_TRUE(image_is(hd0(), first_after));
}

INSTANTIATE_TEST_SUITE_P(Stops, TerminalStop, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(sigabbrev_np(info.param));
                         });

} // namespace
} // namespace e2e
