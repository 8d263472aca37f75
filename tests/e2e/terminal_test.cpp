// The hosted program on a pseudo-terminal: raw mode while it runs, the
// terminal's settings exactly as before once it has ended (also when a
// signal ends it), and terminal key sequences arriving as PC keys.
#include "e2e_fixture.h"
#include "watched_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

using images::boot_sector;

namespace e2e {
namespace {

// The first and last real-time signal of the program's C library: musl
// keeps more of them for itself than glibc, the tests' own.
int program_sigrtmin() {
#ifdef PROGRAM_SIGRTMIN
  return PROGRAM_SIGRTMIN;
#else
  return SIGRTMIN;
#endif
}

int program_sigrtmax() {
#ifdef PROGRAM_SIGRTMAX
  return PROGRAM_SIGRTMAX;
#else
  return SIGRTMAX;
#endif
}

bool same_settings(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// How the program meets its terminal.
struct start_options {
  // Standard error on this descriptor; -1: on the terminal.
  int error_fd = -1;
  // Standard output on this descriptor; -1: on the terminal.
  int output_fd = -1;
  // Set in the program's environment, NAME=value.
  std::vector<std::string> environment;
  // The terminal is the program's controlling terminal (so that its
  // hangup sends SIGHUP).
  bool controlling = true;
  // The window's size; 0: never set (a pseudo-terminal then reports 0x0).
  unsigned short rows = 0, columns = 0;
  // A fault at a system call, made by strace running the program.
  strace_fault fault;
};

class terminal_run : public editor_run {
protected:
  void open_terminal(const start_options &options) {
    struct winsize size = {};
    size.ws_row = options.rows;
    size.ws_col = options.columns;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
  }

  // In the child, just before the program starts: no core file from the
  // signals that would write one.
  static void prepare_child(const start_options &options) {
    const struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    for (const std::string &setting : options.environment)
      putenv(const_cast<char *>(setting.c_str()));
  }

  void start(const std::vector<std::string> &args, const start_options &options = {}) {
    open_terminal(options);
    std::vector<std::string> command = {zantype_path()};
    command.insert(command.end(), args.begin(), args.end());
    command = fault_injection(options.fault, command);
    const std::vector<char *> argv = argv_of(command);
    pid = fork();
    if (pid == 0) {
      setsid();
      if (options.controlling)
        ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(options.output_fd >= 0 ? options.output_fd : slave, 1);
      dup2(options.error_fd >= 0 ? options.error_fd : slave, 2);
      close(master);
      prepare_child(options);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    logged_pid = options.fault.call.empty() || options.fault.tracer_apart ? pid : -1;
  }

  // Starts the program as a shell starts a job: the session's leader stays
  // behind as its parent, and the program's own process group is the
  // terminal's foreground. (Alone in its session the program would be an
  // orphaned process group, which the stop signals do not stop.) The
  // leader moves the job to the background and back, as a shell does, on
  // the test's word (to_background, to_foreground).
  // input_fd: standard input on this descriptor; -1: on the terminal.
  void start_job(const std::vector<std::string> &args, int input_fd = -1) {
    open_terminal({});
    std::vector<std::string> command = {zantype_path()};
    command.insert(command.end(), args.begin(), args.end());
    const std::vector<char *> argv = argv_of(command);
    int job_pipe[2], word_pipe[2];
    ASSERT_EQ(pipe(job_pipe), 0);
    ASSERT_EQ(pipe(word_pipe), 0);
    pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      close(master);
      close(job_pipe[0]);
      close(word_pipe[1]);
      const pid_t child = fork();
      if (child == 0) {
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(slave, getpid());
        signal(SIGTTOU, SIG_DFL);
        dup2(input_fd >= 0 ? input_fd : slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(job_pipe[1]);
        close(word_pipe[0]);
        prepare_child({});
        execv(argv[0], argv.data());
        _exit(127);
      }
      (void)!write(job_pipe[1], &child, sizeof child);
      signal(SIGTTOU, SIG_IGN); // the leader moves the terminal from the background
      int status = 0;
      for (;;) {
        struct pollfd word = {word_pipe[0], POLLIN, 0};
        if (poll(&word, 1, 20) == 1) {
          char w = 0;
          if (read(word_pipe[0], &w, 1) == 1)
            tcsetpgrp(slave, w == 'b' ? getpgrp() : child);
          (void)!write(job_pipe[1], &w, 1);
        }
        if (waitpid(child, &status, WNOHANG) == child)
          break;
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ASSERT_GT(pid, 0);
    close(job_pipe[1]);
    close(word_pipe[0]);
    ASSERT_EQ(read(job_pipe[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
    logged_pid = job;
    leader_said = job_pipe[0];
    leader_word = word_pipe[1];
  }

  // The leader makes its own process group the terminal's foreground, or
  // the job's again.
  ::testing::AssertionResult move_job(bool to_foreground) {
    const char w = to_foreground ? 'f' : 'b';
    char done = 0;
    if (write(leader_word, &w, 1) != 1 || read(leader_said, &done, 1) != 1 || done != w)
      return ::testing::AssertionFailure() << "the session's leader did not answer";
    return ::testing::AssertionSuccess();
  }

  // Whether the job stops.
  ::testing::AssertionResult stopped() { return comes_to(job, is_stopped, "the job stopped"); }

  // Whether a process, once it has taken the signals sent to it and has
  // either stopped or come back to waiting for a key, runs on.
  static ::testing::AssertionResult runs_on(pid_t process) {
    process_view v;
    const ::testing::AssertionResult came = comes_to(
        process,
        [&](const process_view &now) {
          v = now;
          return is_stopped(now) || waits_for_a_key(now);
        },
        "stopped or waiting for a key");
    if (!came)
      return came;
    if (is_stopped(v))
      return ::testing::AssertionFailure() << "stopped";
    return ::testing::AssertionSuccess();
  }

  // Whether the terminal comes to raw mode.
  ::testing::AssertionResult raw_again() {
    termios now{};
    if (waiting::until(
            [&] { return tcgetattr(slave, &now) == 0 && !(now.c_lflag & (ICANON | ECHO | ISIG)); }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "awaited raw mode, last seen local flags " << std::hex << now.c_lflag;
  }

  void type(const std::string &keys) {
    ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Whether the program has read everything typed.
  ::testing::AssertionResult all_read() {
    int unread = -1;
    if (waiting::until([&] { return ioctl(slave, FIONREAD, &unread) == 0 && unread == 0; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "awaited every typed key read, " << unread << " bytes still unread";
  }

  ::testing::AssertionResult shows(const std::string &needle) {
    if (read_until(master, needle, seen))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "awaited: " << waiting::printable(needle)
                                         << "\nlast seen: " << waiting::printable_tail(seen);
  }

  // Once `process` waits for a key, everything it has written to the
  // terminal is in `seen`: read meanwhile (a full terminal would hold its
  // writes up), then up to a mark written to the terminal after it (the
  // mark is not kept).
  ::testing::AssertionResult all_written_read(pid_t process) {
    process_view v;
    if (!waiting::until([&] {
          char bytes[4096];
          for (struct pollfd p = {master, POLLIN, 0}; poll(&p, 1, 0) == 1;) {
            const ssize_t n = read(master, bytes, sizeof bytes);
            if (n <= 0)
              break;
            seen.append(bytes, static_cast<size_t>(n));
          }
          v = view_of(process);
          return waits_for_a_key(v);
        }))
      return ::testing::AssertionFailure()
             << "awaited: the program waiting for a key\nlast seen: " << v.text();
    const std::string mark = "\x1b[?mark]";
    if (write(slave, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size()) ||
        !read_until(master, mark, seen))
      return ::testing::AssertionFailure() << "the mark written after the program's bytes not read";
    seen.erase(seen.rfind(mark), mark.size());
    return ::testing::AssertionSuccess();
  }

  // Whether `process`, once it waits for a key, has written nothing after
  // the last `needle`.
  ::testing::AssertionResult nothing_more_after(const std::string &needle, pid_t process) {
    const ::testing::AssertionResult read = all_written_read(process);
    if (!read)
      return read;
    const size_t at = seen.rfind(needle);
    if (at == std::string::npos)
      return ::testing::AssertionFailure() << waiting::printable(needle) << " not seen";
    const std::string more = seen.substr(at + needle.size());
    if (more.empty())
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << more.size() << " bytes more: " << waiting::printable_tail(more);
  }

  // The wait status, once the program has ended.
  int ended() {
    const int status = wait_for_child(pid, waiting::deadline_seconds);
    pid = -1;
    return status;
  }

  // Waits for the end: an exit with `code` (ends_with), or the death by
  // `signal` (dies_of).
  ::testing::AssertionResult ends_with(int code) { return ends_as(false, code); }
  ::testing::AssertionResult dies_of(int signal) { return ends_as(true, signal); }
  ::testing::AssertionResult ends_as(bool by_signal, int value) {
    const int status = ended();
    if (status == -1)
      return ::testing::AssertionFailure()
             << "still running after " << waiting::deadline_seconds << " s";
    if (WIFSIGNALED(status) == by_signal &&
        (by_signal ? WTERMSIG(status) : WEXITSTATUS(status)) == value)
      return ::testing::AssertionSuccess();
    if (WIFSIGNALED(status))
      return ::testing::AssertionFailure() << "ended by signal " << WTERMSIG(status);
    return ::testing::AssertionFailure() << "exit status " << WEXITSTATUS(status);
  }

  // All write calls of the ended program, counted by the kernel: read from
  // its process entry before it is reaped (ended() then reaps it).
  long write_calls_at_end() {
    bool failed = false;
    const bool ended = waiting::until([&] {
      siginfo_t info{};
      failed = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0;
      return failed || info.si_pid == pid;
    });
    return ended && !failed ? view_of(pid).write_calls : -1;
  }

  bool settings_restored() {
    termios after;
    return tcgetattr(slave, &after) == 0 && same_settings(before, after);
  }

  // "2W" at the selection prompt, then RETURN: partition 2 of disk 0x80
  // becomes write/read, and the program ends with 0, the terminal's settings
  // restored and the one change logged.
  void change_2_to_write_read_and_leave();

  // "2", "D", "W" at the selection prompt: partition 2 is to become the ZAN
  // partition and partition 1 write/read, a move written only when the
  // program leaves; the selection prompt waits again.
  void move_zan_to_2();

  // Whether the whole screen is drawn again: cleared, the title, the cursor
  // back at the selection prompt.
  ::testing::AssertionResult draws_the_screen_again();

  // Both sides of the terminal closed, for the next start.
  void close_terminal() {
    close(master);
    close(slave);
    master = slave = -1;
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
    if (leader_said >= 0)
      close(leader_said);
    if (leader_word >= 0)
      close(leader_word);
  }

  int master = -1, slave = -1;
  pid_t pid = -1;
  pid_t job = -1; // the program, when started as a job: pid is then its parent
  // The process id the program's log lines carry: pid, or job; -1 when
  // strace made the program its own child. Kept once the program ended.
  pid_t logged_pid = -1;
  int leader_said = -1, leader_word = -1; // to and from the job's session leader
  termios before{};
  std::string seen;
};

using Terminal = terminal_run;

// The selection prompt of 4 partitions waits at row 9, column 63; the
// new-type prompt with D offered at row 10, column 72.
const std::string selection_cursor = "\x1b[10;64f";
const std::string new_type_cursor = "\x1b[11;73f";
// The previous-type prompt after D, at row 11, column 65.
const std::string previous_type_cursor = "\x1b[12;66f";
const std::string message_row_cleared = "\x1b[24;1f" + std::string(80, ' ');
// The whole screen drawn again begins so.
const std::string repaint_start = "\x1b[0m\x1b[2J";

void terminal_run::change_2_to_write_read_and_leave() {
  type("2W");
  ASSERT_TRUE(shows(new_type_cursor + "W" + message_row_cleared));
  ASSERT_TRUE(shows(selection_cursor));
  type("\r");
  EXPECT_TRUE(ends_with(0));
  EXPECT_TRUE(settings_restored());
  EXPECT_EQ(logged_events(log(), {logged_pid}), "unit 4 1\nwrite 0x80 ok\n");
}

void terminal_run::move_zan_to_2() {
  type("2");
  ASSERT_TRUE(shows(new_type_cursor));
  type("D");
  ASSERT_TRUE(shows(previous_type_cursor));
  type("W");
  ASSERT_TRUE(shows("W" + message_row_cleared));
  ASSERT_TRUE(shows(selection_cursor));
}

::testing::AssertionResult terminal_run::draws_the_screen_again() {
  for (const std::string &part : {repaint_start, selection_cursor}) {
    const ::testing::AssertionResult shown = shows(part);
    if (!shown)
      return shown;
  }
  if (seen.find("Aendern des Partition-Typs", seen.find(repaint_start)) == std::string::npos)
    return ::testing::AssertionFailure()
           << "no title after the screen was cleared: " << waiting::printable_tail(seen);
  return ::testing::AssertionSuccess();
}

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
  EXPECT_EQ(logged_events(log(), {logged_pid}), "unit 4 0\nwrite 0x80 ok\n");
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
  ASSERT_NO_FATAL_FAILURE(move_zan_to_2());
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  EXPECT_EQ(write_calls_at_end(), 4);
  EXPECT_NE(ended(), -1);
}

// Kept for drawing it again, the screen changes nothing of what is sent: a
// session without stops or resizes on an 80x24 terminal writes the bytes it
// writes through a pipe, and after them only what leaves the row below the
// screen to the shell.
TEST_F(Terminal, SessionWithoutStopsWritesTheBytesOfAPipe) {
  write_disks(images::demo_first_disk(), images::demo_second_disk());
  // A message on row 23, a number erased, the new-type and previous-type
  // prompts, the listing redrawn after a ZAN move, and leaving.
  const run_result piped = run_zantype({"--unit", "D", hd0(), hd1()}, "6\r12\b\b2\rDW\r", dir);
  ASSERT_TRUE(piped.exited);
  ASSERT_EQ(piped.exit_code, 0);

  write_disks(images::demo_first_disk(), images::demo_second_disk());
  start_options options;
  options.rows = 24;
  options.columns = 80;
  options.error_fd = open("/dev/null", O_WRONLY);
  start({"--unit", "D", hd0(), hd1()}, options);
  close(options.error_fd);
  // Typed once raw mode is on, the terminal's backspace key for \\b.
  ASSERT_TRUE(shows("\x1b[21;64f"));
  type("6\r12\x7f\x7f"
       "2\rDW\r");
  EXPECT_TRUE(ends_with(0));
  // Below the last row, the line end as the terminal driver passes it on
  // (ONLCR: CR LF for LF).
  const std::string want = piped.out + "\x1b[24;1f\r\r\n";
  read_until(master, want, seen);
  EXPECT_EQ(seen, want);
}

// A storm of resizes and continues before every key: each only asks for
// the screen again, no key is lost, and the change goes through.
TEST_F(Terminal, SignalStormLosesNoKey) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  start_options options;
  options.rows = 24;
  options.columns = 80;
  start({"--unit", "D", "--log", log(), hd0()}, options);
  ASSERT_TRUE(shows(selection_cursor));
  for (const char *key : {"2", "W", "\r"}) {
    SCOPED_TRACE(key);
    for (int i = 0; i < 500; ++i)
      ASSERT_EQ(kill(pid, i % 2 == 0 ? SIGWINCH : SIGCONT), 0);
    // What the redraws wrote, read until the program waits for the key.
    ASSERT_TRUE(all_written_read(pid));
    seen.clear();
    type(key);
  }
  EXPECT_TRUE(ends_with(0));
  EXPECT_TRUE(settings_restored());
  EXPECT_EQ(logged_events(log(), {logged_pid}), "unit 4 1\nwrite 0x80 ok\n");
  EXPECT_TRUE(image_is(hd0(), first_disk_after_2w()));
}

// A resize or a continue draws the whole screen again, also on a terminal
// that is not the program's controlling one (no foreground to ask about).
// A window made too small shows one line instead, cut short of the last
// column: a line exactly as wide as the window loses its last character.
TEST_F(Terminal, ResizeOrContinueDrawsTheScreenAgain) {
  const std::string line = "zantype needs 80x24, the terminal is ";
  const struct {
    bool controlling;
    int signal;
    unsigned short rows, columns; // the window's new size
    std::string drawn;            // the last bytes drawn; empty: the whole screen
  } cases[] = {
      {true, SIGWINCH, 24, 80, ""},
      {false, SIGWINCH, 24, 80, ""},
      {false, SIGCONT, 24, 80, ""},
      {true, SIGWINCH, 20, 43, "\x1b[1;1f" + line + "43x20"},
      {false, SIGWINCH, 20, 42, "\x1b[1;1f" + line + "42x2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.controlling ? "controlling, " : "not controlling, ")
                 << sigabbrev_np(c.signal) << ", " << c.columns << "x" << c.rows);
    ASSERT_TRUE(images::write_image(hd0(), first_disk()));
    start_options options;
    options.controlling = c.controlling;
    options.rows = 24;
    options.columns = 80;
    start({"--unit", "D", hd0()}, options);
    ASSERT_TRUE(shows(selection_cursor));
    ASSERT_TRUE(all_written_read(pid));
    seen.clear();
    struct winsize size = {};
    size.ws_row = c.rows;
    size.ws_col = c.columns;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    ASSERT_EQ(kill(pid, c.signal), 0);
    if (c.drawn.empty()) {
      EXPECT_TRUE(draws_the_screen_again());
    } else {
      EXPECT_TRUE(shows(c.drawn));
      EXPECT_TRUE(nothing_more_after(c.drawn, pid));
    }
    type("\r");
    EXPECT_TRUE(ends_with(0));
    close_terminal();
  }
}

// Standard output a non-blocking pipe that fills up while its reader
// looks away: the program waits until the reader takes more, loses none of
// its screen, and the change goes through.
TEST_F(Terminal, NonBlockingOutputWaitsForTheReader) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_GE(fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
  ASSERT_EQ(fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
  start_options options;
  options.output_fd = out[1];
  start({"--unit", "D", "--log", log(), hd0()}, options);
  close(out[1]);
  std::string output;
  ASSERT_TRUE(read_until(out[0], selection_cursor, output));
  // Each answer of no partition draws the prompt again: more than the pipe
  // holds, with nobody reading.
  type(std::string(100, '5') + "2W\r");
  ASSERT_TRUE(comes_to(pid, waits_for_room_to_write, "the program waiting for room in the pipe"));
  EXPECT_TRUE(read_to_end(out[0], output));
  EXPECT_TRUE(ends_with(0));
  close(out[0]);
  EXPECT_EQ(logged_events(log(), {logged_pid}), "unit 4 1\nwrite 0x80 ok\n");
  EXPECT_TRUE(image_is(hd0(), first_disk_after_2w()));
}

class TerminalSignal : public terminal_run, public ::testing::WithParamInterface<int> {};

// A signal after a ZAN move that is still pending: settings restored, the
// move not written, and the program dies of the signal.
TEST_P(TerminalSignal, EndsWithSettingsRestoredAndNothingWritten) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  start({"--unit", "D", "--log", log(), hd0()});
  ASSERT_TRUE(shows(selection_cursor));
  ASSERT_NO_FATAL_FAILURE(move_zan_to_2());
  ASSERT_EQ(kill(pid, GetParam()), 0);
  EXPECT_TRUE(dies_of(GetParam()));
  EXPECT_TRUE(settings_restored());
  EXPECT_EQ(logged_events(log(), {logged_pid}), "");
  EXPECT_TRUE(image_is(hd0(), first_disk()));
}

// Leaving after a ZAN move ends with one line on standard error when that is
// a terminal; standard output gets nothing of it. The line says whether the
// boot sectors were written; after a failed write nothing restarts, and the
// line names each disk, written or not, and the reason follows it. A disk
// that holds the bytes of its leaving write already needs no write:
// read-only, it does not stop the restart. --set finds a disk that cannot
// take its write before it does anything.
TEST_F(Terminal, ZanMoveEndsWithOneLineOnStandardError) {
  const std::string written = "zantype: the boot sectors were written; a PC would restart now\r\n";
  const auto not_written = [&](const std::string &disks) {
    return "zantype: " + disks + " (the reason follows); a PC would not restart\r\n";
  };
  const auto failed = [&](const std::string &disk, const std::string &path,
                          const std::string &words) {
    return "zantype: disk " + disk + " (" + path + "): the write of sector 0 failed: " + words +
           "; it may not hold the changes\r\n";
  };
  const auto holds = [&](const std::string &disk, const std::string &path) {
    return "zantype: disk " + disk + " (" + path + ") holds its changes\r\n";
  };
  const std::string first_only =
      not_written("disk 0x80 (" + hd0() + ") was not written, disk 0x81 (" + hd1() +
                  ") was written") +
      failed("0x80", hd0(), "Input/output error") + holds("0x81", hd1());
  const std::string second_only =
      not_written("disk 0x80 (" + hd0() + ") was written and now boots partition 2, disk 0x81 (" +
                  hd1() + ") was not written") +
      failed("0x81", hd1(), "Operation not permitted") + holds("0x80", hd0());
  const std::string second_refused = "zantype: disk 0x81 (" + hd1() +
                                     ") could not be written: Operation not permitted; nothing "
                                     "was changed\r\n";
  const struct {
    const char *what;
    strace_fault fault;
    bool second_immutable;
    std::string keys;
    std::vector<std::string> set;
    int exit_status;
    std::string log, err;
    // --set, where it ends otherwise: refused before anything is done.
    std::string set_err = "";
    images::boot_sector first = first_disk();
  } cases[] = {
      {"written",
       {},
       false,
       "2DR\r",
       {"--set", "2=zan"},
       0,
       "write 0x80 ok\nwrite 0x81 ok\nrestart\n",
       written},
      {"fsync failed",
       {"fsync", "error=EIO"},
       false,
       "2DR\r",
       {"--set", "2=zan"},
       3,
       "write 0x80 error\nwrite 0x81 ok\n",
       first_only},
      {"disk 0x81 read-only, nothing to change there",
       {},
       true,
       "2DR\r",
       {"--set", "2=zan"},
       0,
       "write 0x80 ok\nwrite 0x81 ok\nrestart\n",
       written},
      {"disk 0x81 read-only, changed",
       {},
       true,
       "5R2DR\r",
       {"--set", "5=r", "--set", "2=zan"},
       3,
       "write 0x80 ok\nwrite 0x81 error\nwrite 0x80 ok\nwrite 0x81 error\n",
       second_only,
       second_refused},
      // Entries 1 and 3 active, as other programs leave them: the move
      // demotes 3 and clears 1, so that disk 0x80 boots the new one.
      {"disk 0x81 read-only, changed, two active entries on disk 0x80",
       {},
       true,
       "5R2DR\r",
       {"--set", "5=r", "--set", "2=zan"},
       3,
       "write 0x80 ok\nwrite 0x81 error\nwrite 0x80 ok\nwrite 0x81 error\n",
       second_only,
       second_refused,
       first_disk().set(3, {0x80, 0x01, 1024})},
  };
  for (const auto &c : cases)
    for (const bool scripted : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (scripted ? ", --set" : ""));
      const bool refused = scripted && !c.set_err.empty();
      write_disks(c.first, second_disk());
      remove(log().c_str());
      if (c.second_immutable && run_tool({"chattr", "+i", hd1()}, tool_output::none).status != 0) {
        std::printf("disk 0x81 immutable: not supported here, not tried\n");
        continue;
      }
      int error_master = -1, error_slave = -1;
      ASSERT_EQ(openpty(&error_master, &error_slave, nullptr, nullptr, nullptr), 0);
      seen.clear();
      start_options options;
      options.error_fd = error_slave;
      options.fault = c.fault;
      if (!c.fault.call.empty())
        options.environment = {"ASAN_OPTIONS=" + traced_asan_options()};
      if (scripted) {
        std::vector<std::string> args = c.set;
        for (const char *a : {"--demote-to", "r", "--log"})
          args.push_back(a);
        for (const std::string &a : {log(), hd0(), hd1()})
          args.push_back(a);
        start(args, options);
      } else {
        start({"--log", log(), hd0(), hd1()}, options);
        // With eight partitions the selection prompt stands on row 13.
        EXPECT_TRUE(shows("\x1b[14;64f"));
        type(c.keys);
      }
      EXPECT_TRUE(ends_with(refused ? 2 : c.exit_status));
      if (c.second_immutable)
        run_tool({"chattr", "-i", hd1()}, tool_output::none);
      EXPECT_EQ(logged_events(log(), {logged_pid}), refused ? "" : c.log);

      // Standard error to the end: nothing more than the lines awaited.
      close(error_slave);
      std::string error;
      EXPECT_TRUE(read_to_end(error_master, error));
      EXPECT_EQ(error, refused ? c.set_err : c.err);
      // All the program wrote to standard output, to the end.
      close(slave);
      slave = -1;
      EXPECT_TRUE(read_to_end(master, seen));
      EXPECT_EQ(seen.find("zantype:"), std::string::npos);
      close(error_master);
      close(master);
      master = -1;
    }
}

// Every signal whose default action ends the program, but for the faults
// that a sanitizer build reports itself (SIGSEGV, SIGBUS, SIGFPE).
INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGXCPU, SIGXFSZ,
                                           SIGILL, SIGTRAP, SIGABRT, SIGSYS, SIGPWR, SIGSTKFLT,
                                           program_sigrtmin(), program_sigrtmax()),
                         [](const ::testing::TestParamInfo<int> &info) {
                           if (info.param == program_sigrtmin())
                             return std::string("RTMIN");
                           if (info.param == program_sigrtmax())
                             return std::string("RTMAX");
                           return std::string(sigabbrev_np(info.param));
                         });

// An ending signal while the program is in the middle of drawing its
// screen again, its write held up by a terminal that reads nothing: the
// settings come back all the same, and the program dies of the signal.
TEST_P(TerminalSignal, DuringARedrawRestoresSettings) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  start_options options;
  options.rows = 24;
  options.columns = 80;
  start({hd0()}, options);
  ASSERT_TRUE(shows(selection_cursor));
  // Nothing is read from here on: redraws fill the terminal until one
  // waits in its write.
  auto in_write = [&] { return view_of(pid).call == SYS_write; };
  ASSERT_TRUE(waiting::until([&] { return kill(pid, SIGWINCH) == 0 && in_write(); }))
      << view_of(pid).text();
  // Still nothing read: the program must not wait for its output to drain.
  ASSERT_EQ(kill(pid, GetParam()), 0);
  EXPECT_TRUE(dies_of(GetParam()));
  EXPECT_TRUE(settings_restored());
}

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
  seen.clear();
  ASSERT_EQ(kill(job, SIGCONT), 0);
  ASSERT_TRUE(raw_again());
  ASSERT_TRUE(draws_the_screen_again());
  // Drawn once: waiting for a key again, the program writes nothing more.
  EXPECT_TRUE(nothing_more_after(selection_cursor, job));

  seen.clear();
  ASSERT_NO_FATAL_FAILURE(change_2_to_write_read_and_leave());
  EXPECT_TRUE(image_is(hd0(), first_disk_after_2w()));
}

INSTANTIATE_TEST_SUITE_P(Stops, TerminalStop, ::testing::Values(SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// Keys from a pipe, the screen on the terminal: there is no raw mode to
// take again, but the screen the shell wrote over during the stop is drawn
// again all the same.
TEST_F(Terminal, StopWithKeysFromAPipeDrawsTheScreenAgain) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  start_job({"--unit", "D", "--log", log(), hd0()}, keys[0]);
  close(keys[0]);
  ASSERT_TRUE(shows(selection_cursor));
  ASSERT_EQ(kill(job, SIGTSTP), 0);
  ASSERT_TRUE(stopped());
  EXPECT_TRUE(settings_restored());
  seen.clear();
  ASSERT_EQ(kill(job, SIGCONT), 0);
  EXPECT_TRUE(draws_the_screen_again());
  ASSERT_EQ(write(keys[1], "2W\r", 3), 3);
  close(keys[1]);
  EXPECT_TRUE(ends_with(0));
  EXPECT_TRUE(settings_restored());
  EXPECT_EQ(logged_events(log(), {logged_pid}), "unit 4 1\nwrite 0x80 ok\n");
}

// Alone in its session the program is an orphaned process group, which a
// stop signal does not stop: it runs on in raw mode, draws nothing again,
// and a change goes through.
TEST_F(Terminal, StopSignalAloneInItsSessionLeavesItRunning) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  start({"--unit", "D", "--log", log(), hd0()});
  ASSERT_TRUE(shows(selection_cursor));
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  EXPECT_TRUE(runs_on(pid));
  EXPECT_TRUE(raw_again());
  seen.clear();
  ASSERT_NO_FATAL_FAILURE(change_2_to_write_read_and_leave());
  EXPECT_EQ(seen.find(repaint_start), std::string::npos);
}

// A job the shell has put in the background: stopping and continuing it
// there leaves the settings of the foreground alone, and nothing is drawn
// over the shell. Back in the foreground it takes raw mode and draws its
// screen again.
TEST_F(Terminal, JobInTheBackgroundLeavesTheForegroundsSettingsAlone) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  start_job({"--unit", "D", "--log", log(), hd0()});
  ASSERT_TRUE(shows(selection_cursor));
  ASSERT_TRUE(move_job(false));
  // The foreground's own settings, unlike those the program saved.
  termios foreground = before;
  foreground.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  foreground.c_cc[VINTR] = 7;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &foreground), 0);
  auto foreground_kept = [&] {
    termios now;
    return tcgetattr(slave, &now) == 0 && same_settings(now, foreground);
  };
  seen.clear();
  for (const int sig : {SIGTSTP, SIGCONT, SIGTTIN, SIGCONT}) {
    SCOPED_TRACE(sigabbrev_np(sig));
    ASSERT_EQ(kill(job, sig), 0);
    if (sig == SIGCONT)
      EXPECT_TRUE(runs_on(job)); // waiting for a key it cannot have yet
    else
      EXPECT_TRUE(stopped());
    EXPECT_TRUE(foreground_kept());
  }
  ASSERT_TRUE(all_written_read(job));
  EXPECT_EQ(seen.find(repaint_start), std::string::npos);

  ASSERT_TRUE(move_job(true));
  ASSERT_EQ(kill(job, SIGCONT), 0);
  ASSERT_TRUE(raw_again());
  ASSERT_TRUE(draws_the_screen_again());
  ASSERT_NO_FATAL_FAILURE(change_2_to_write_read_and_leave());
}

// The terminal's hangup just after an ESC: the ESC is still a key, echoed
// and answered, before the program ends as at the end of input. (Standard
// output is a pipe and the terminal not the controlling one, so that the
// echo can be seen and no SIGHUP comes first.)
TEST_F(Terminal, EscapeJustBeforeTheEndOfInputIsStillAnswered) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  start_options options;
  options.output_fd = out[1];
  options.controlling = false;
  start({"--unit", "D", "--log", log(), hd0()}, options);
  close(out[1]);
  std::string output;
  ASSERT_TRUE(read_until(out[0], selection_cursor, output));
  type("2");
  ASSERT_TRUE(read_until(out[0], new_type_cursor, output));
  type("\x1b");
  ASSERT_TRUE(comes_to(pid, waits_for_more_of_a_sequence, "the program waiting for the rest"));
  close(master);
  master = -1;
  EXPECT_TRUE(read_until(out[0], new_type_cursor + "\x1b" + message_row_cleared, output));
  EXPECT_TRUE(ends_with(1));
  close(out[0]);
  EXPECT_EQ(logged_events(log(), {logged_pid}), "");
  EXPECT_TRUE(image_is(hd0(), first_disk()));
}

// F3 (ESC O R) split after its ESC, as over a slow link: within the second
// the program waits it is still F3, no answer, and nothing changes; with
// ESCDELAY=50 the ESC is a key of its own and R makes partition 2
// read-only at once.
TEST_F(Terminal, EscapeWaitsASecondUnlessEscdelaySetsIt) {
  const struct {
    const char *setting; // empty: no ESCDELAY
    bool escape_alone;   // the ESC answered as a key before the rest comes
    std::string answer;  // the echo that ends the new-type prompt's last answer
    std::string log;
  } cases[] = {
      {"", false, "=", ""},
      {"ESCDELAY=50", true, "R", "unit 4 0\nwrite 0x80 ok\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.setting);
    ASSERT_TRUE(images::write_image(hd0(), first_disk()));
    std::remove(log().c_str());
    start_options options;
    if (*c.setting != '\0')
      options.environment = {c.setting};
    start({"--unit", "D", "--log", log(), hd0()}, options);
    seen.clear();
    ASSERT_TRUE(shows(selection_cursor));
    type("2");
    ASSERT_TRUE(shows(new_type_cursor));
    type("\x1b");
    ASSERT_TRUE(all_read());
    usleep(300000); // the halves 300 ms apart
    // On a busy machine the program may take its 50 ms later than that:
    // the rest goes only after the ESC's own answer.
    if (c.escape_alone) {
      ASSERT_TRUE(shows(new_type_cursor + "\x1b" + message_row_cleared));
    }
    type("OR");
    ASSERT_TRUE(shows(new_type_cursor + c.answer + message_row_cleared));
    type("\r");
    EXPECT_TRUE(ends_with(0));
    EXPECT_EQ(logged_events(log(), {logged_pid}), c.log);
    close_terminal();
  }
}

// The size is checked only where the editor's screen is shown: not for
// --list, not when standard output is no terminal; a terminal that does
// not know its size (0x0) is not refused either, as every other test here
// shows.
TEST_F(Terminal, SmallTerminalIsNoMatterWhereNoScreenIsShown) {
  ASSERT_TRUE(images::write_image(hd0(), first_disk()));
  start_options small;
  small.rows = 20;
  small.columns = 60;
  start({"--list", hd0()}, small);
  ASSERT_TRUE(shows("disk 0x80, 4 entries"));
  EXPECT_TRUE(ends_with(0));
  close_terminal();

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  small.output_fd = out[1];
  start({hd0()}, small);
  close(out[1]);
  std::string output;
  EXPECT_TRUE(read_until(out[0], selection_cursor, output));
  type("\r");
  EXPECT_TRUE(ends_with(0));
  close(out[0]);
}

} // namespace
} // namespace e2e
