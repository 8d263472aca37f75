// The hosted program in an 80x25 terminal pane (tmux): the screen as the
// terminal shows it, every row within its 80 columns, nothing wrapped onto
// the next row.
#include "e2e_fixture.h"
#include "watched_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace e2e {
namespace {

// The pane's rows with their attributes (tmux writes them as SGR
// sequences). What tmux adds at the end of a row depends on whether the
// blanks after the text were written or erased, which shows nothing: it is
// left out.
std::string without_trailing_attributes(const std::string &rows) {
  std::string out;
  size_t start = 0;
  while (start < rows.size()) {
    size_t end = rows.find('\n', start);
    if (end == std::string::npos)
      end = rows.size();
    std::string row = rows.substr(start, end - start);
    for (;;) {
      const size_t esc = row.rfind('\x1b');
      if (esc == std::string::npos || row.back() != 'm' ||
          row.find_first_not_of("0123456789;", esc + 2) != row.size() - 1 || row[esc + 1] != '[')
        break;
      row.erase(esc);
    }
    out += row + "\n";
    start = end + 1;
  }
  return out;
}

class pane_run : public editor_run {
protected:
  // A tmux server of its own, whose one pane of the given size (no status
  // line; a pane whose program has ended stays, with its exit status) runs
  // `command`: by default the program on the two images.
  ::testing::AssertionResult start(int columns = 80, int rows = 25,
                                   std::vector<std::string> command = {}) {
    std::ofstream(dir.path("tmux.conf")) << "set -g status off\nset -g remain-on-exit on\n";
    if (command.empty())
      command = {zantype_path(), "--unit", "D", "--log", log(), hd0(), hd1()};
    std::vector<std::string> args = {"tmux",
                                     "-S",
                                     socket(),
                                     "-f",
                                     dir.path("tmux.conf"),
                                     "new-session",
                                     "-d",
                                     "-x",
                                     std::to_string(columns),
                                     "-y",
                                     std::to_string(rows),
                                     "--"};
    args.insert(args.end(), command.begin(), command.end());
    if (run_tool(args, tool_output::none).status != 0)
      return ::testing::AssertionFailure()
             << "tmux did not start (tools/install-deps.sh installs it)";
    started = true;
    return ::testing::AssertionSuccess();
  }

  std::optional<std::string> tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-S", socket()});
    const tool_result r = run_tool(args, tool_output::out);
    if (r.status != 0)
      return std::nullopt;
    return r.output;
  }

  // What the pane shows at one moment (tmux runs the commands of one list
  // without taking the program's output in between): the cursor and the
  // size, the rows, the rows with their attributes.
  struct pane_view {
    std::string cursor, rows, with_attributes;
    bool operator==(const pane_view &other) const {
      return cursor == other.cursor && rows == other.rows &&
             with_attributes == other.with_attributes;
    }
    std::string text() const {
      return "cursor and size " + cursor + rows + "with attributes:\n" +
             waiting::printable(with_attributes) + "\n";
    }
  };

  pane_view view() {
    const std::string out =
        tmux({"display-message", "-p", "#{cursor_x},#{cursor_y} #{pane_width}x#{pane_height}", ";",
              "capture-pane", "-p", ";", "capture-pane", "-p", "-e"})
            .value_or("");
    pane_view v;
    size_t end = out.find('\n');
    if (end == std::string::npos)
      return v;
    v.cursor = out.substr(0, end + 1);
    // Each capture has a line for each of the pane's rows.
    const size_t x = v.cursor.find('x');
    int rows = x == std::string::npos ? 0 : std::atoi(v.cursor.c_str() + x + 1);
    const size_t start = end + 1;
    for (end = start; rows > 0 && end < out.size(); --rows)
      end = std::min(out.find('\n', end), out.size() - 1) + 1;
    v.rows = out.substr(start, end - start);
    v.with_attributes = without_trailing_attributes(out.substr(end));
    return v;
  }

  // Whether the pane comes to show what `done` tells within the deadline;
  // otherwise what it showed last, beside `awaited`. `last` holds the
  // view either way.
  template <typename F>
  ::testing::AssertionResult pane_comes_to(F done, const std::string &awaited) {
    if (waiting::until([&] {
          last = view();
          return done(last);
        }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "awaited: " << awaited << "\nlast seen: " << last.text();
  }

  ::testing::AssertionResult shows(const std::string &needle) {
    return pane_comes_to(
        [&](const pane_view &v) { return v.rows.find(needle) != std::string::npos; },
        "\"" + needle + "\" on a row");
  }

  // The pane's rows once they are `want`, or what it showed last.
  std::string pane_shown_as(const std::string &want) {
    pane_comes_to([&](const pane_view &v) { return v.rows == want; }, want);
    return last.rows;
  }

  // Runs the program with `args` in a pane of the given size, then a line
  // with its exit status: everything the pane showed, its history included,
  // once that line stands there. (tmux's own record of a dead pane's status
  // is not always there when a program ends at once.) The pane's shell then
  // waits for input that never comes: tmux drops what it has not read yet
  // from a pane whose process has ended, which on a busy machine can be all.
  std::string run_in_pane(int columns, int rows, const std::vector<std::string> &args) {
    std::vector<std::string> command = {"sh", "-c", "\"$0\" \"$@\"; echo \"status $?\"; exec cat",
                                        zantype_path()};
    command.insert(command.end(), args.begin(), args.end());
    if (!start(columns, rows, command))
      return "";
    std::string shown;
    waiting::until([&] { return (shown = history()).find("status ") != std::string::npos; });
    return shown;
  }

  std::string history() { return tmux({"capture-pane", "-p", "-J", "-S", "-"}).value_or(""); }

  // The pane's own process: the program, or the shell it runs under.
  pid_t pane_process() {
    const std::string id = tmux({"display-message", "-p", "#{pane_pid}"}).value_or("");
    return id.empty() ? -1 : static_cast<pid_t>(std::stol(id));
  }

  // Every byte written to the pane's terminal so far has been taken in by
  // tmux: a title sent to the terminal after them has come through.
  ::testing::AssertionResult all_taken_in() {
    std::string tty = tmux({"display-message", "-p", "#{pane_tty}"}).value_or("");
    tty = tty.substr(0, tty.find('\n'));
    const std::string mark = "mark " + std::to_string(++marks);
    const std::string title = "\x1b]2;" + mark + "\x1b\\";
    const int fd = open(tty.c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0 || write(fd, title.data(), title.size()) != static_cast<ssize_t>(title.size())) {
      if (fd >= 0)
        close(fd);
      return ::testing::AssertionFailure() << "cannot write to " << tty;
    }
    close(fd);
    std::string shown;
    if (waiting::until([&] {
          return (shown = tmux({"display-message", "-p", "#{pane_title}"}).value_or("")) ==
                 mark + "\n";
        }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "awaited the title " << mark << ", last seen " << shown;
  }

  // The program when it runs under the pane's shell.
  pid_t shells_child() {
    const pid_t shell = pane_process();
    if (shell <= 0)
      return -1;
    const std::string id = std::to_string(shell);
    std::string children;
    if (!waiting::until([&] {
          return !(children = file_text("/proc/" + id + "/task/" + id + "/children")).empty();
        }))
      return -1;
    return static_cast<pid_t>(std::stol(children));
  }

  void TearDown() override {
    if (started)
      tmux({"kill-server"});
  }

  std::string socket() const { return dir.path("tmux.sock"); }
  bool started = false;
  pane_view last;
  int marks = 0;
};

using TerminalPane = pane_run;

const std::string selection = "Nr. der zu aendernden Partition (";
const std::string new_type_prompt =
    "Neuer Partition-Typ ( D ZAN, W W/R, R R/O, RETURN --> zurueck zu ZAN):";

// The demo disks' screen after 2 and RETURN, in a pane of `rows` rows.
std::string demo_screen_after_two(int rows) {
  std::string screen =
      "Aendern des Partition-Typs\n"
      "\n"
      "Partition  Status  Typ  Geraet  kByte   Partition  Status  Typ  Geraet  kByte\n"
      "    1        A     ZAN    C:    204800     17              W/R    H:    500000\n"
      "    2              R-O    D:    10240      18              R-O    I:       49\n"
      "    3              ZAN    C:     4096      19\n"
      "    4             E.ZAN  D:...  1000000    20\n"
      "    5              W/R    E:    15000\n"
      "    6\n"
      "    7             S.PAR   F:        1\n"
      "    8              R-O    F:        0\n"
      "    9\n"
      "   10             S.PAR   G:    2000000000\n"
      "   11              W/R    G:    61728\n"
      "   12\n"
      "   13\n"
      "   14\n"
      "   15\n"
      "   16\n"
      "\n"
      "Nr. der zu aendernden Partition ( RETURN --> zurueck zu ZAN):  2\n" +
      new_type_prompt + "\n";
  return screen + std::string(static_cast<size_t>(rows - 22), '\n');
}

TEST_F(TerminalPane, DemoScreenFitsEightyColumns) {
  write_disks(images::demo_first_disk(), images::demo_second_disk());
  ASSERT_TRUE(start());
  ASSERT_TRUE(shows(selection));
  ASSERT_TRUE(tmux({"send-keys", "2", "Enter"}));
  // The answer is awaited at row 21, column 72.
  const std::string want = demo_screen_after_two(25), cursor = "72,21 80x25\n";
  pane_comes_to([&](const pane_view &v) { return v.rows == want && v.cursor == cursor; },
                want + "cursor and size " + cursor);
  EXPECT_EQ(last.rows, want);
  EXPECT_EQ(last.cursor, cursor);
}

// Stopped from a shell and brought back with fg at each prompt, and made
// too small there and large enough again: the screen the shell or the
// one-line notice wrote over is drawn again whole, with its attributes, the
// cursor waits where the answer goes on, and the answers go on from there.
TEST_F(TerminalPane, StopAndFgAndResizeDrawTheScreenAgainAtEveryPrompt) {
  write_disks(images::demo_first_disk(), images::demo_second_disk());
  ASSERT_TRUE(start(80, 24, {"env", "PS1=$ ", "HISTFILE=", "bash", "--norc", "--noprofile", "-i"}));
  ASSERT_TRUE(shows("$")); // the prompt, its blank cut off
  const std::string command =
      zantype_path() + " --unit D --log " + log() + " " + hd0() + " " + hd1();
  ASSERT_TRUE(tmux({"send-keys", "-l", command}));
  ASSERT_TRUE(tmux({"send-keys", "Enter"}));
  ASSERT_TRUE(shows(selection));
  const pid_t program = shells_child();
  ASSERT_GT(program, 0);

  const std::string message = "Nur Partitions fuer ZAN koennen geaendert werden !";
  const struct {
    const char *at;
    std::vector<std::string> keys;
    std::string shown; // on the pane once the keys are answered
    std::string cursor;
  } prompts[] = {
      {"the selection prompt", {}, selection, "63,20 80x24\n"},
      {"a message on row 23, a number half typed",
       {"6", "Enter", "1", "2"},
       "ZAN):  12",
       "65,20 80x24\n"},
      {"the new-type prompt", {"BSpace", "BSpace", "2", "Enter"}, new_type_prompt, "72,21 80x24\n"},
      {"the previous-type prompt", {"D"}, "Type fuer bisherige ZAN-Partition", "65,22 80x24\n"},
  };
  for (const auto &p : prompts) {
    SCOPED_TRACE(p.at);
    if (!p.keys.empty()) {
      std::vector<std::string> send = {"send-keys"};
      send.insert(send.end(), p.keys.begin(), p.keys.end());
      ASSERT_TRUE(tmux(send));
    }
    // The cursor goes to the prompt at the end of the screen's update.
    ASSERT_TRUE(pane_comes_to(
        [&](const pane_view &v) {
          return v.rows.find(p.shown) != std::string::npos && v.cursor == p.cursor;
        },
        "\"" + p.shown + "\" on a row, cursor and size " + p.cursor));
    const pane_view before = last;
    // The title in bold; the message, where there is one, in blink and reverse.
    EXPECT_NE(before.with_attributes.find("\x1b[1mAendern des Partition-Typs"), std::string::npos);
    if (before.rows.find(message) != std::string::npos) {
      EXPECT_NE(before.with_attributes.find("\x1b[5;7m" + message), std::string::npos);
    }
    auto drawn_again = [&](const char *after) {
      SCOPED_TRACE(after);
      EXPECT_TRUE(pane_comes_to([&](const pane_view &v) { return v == before; }, before.text()));
    };

    ASSERT_EQ(kill(program, SIGTSTP), 0);
    ASSERT_TRUE(shows("Stopped"));
    ASSERT_TRUE(tmux({"send-keys", "fg", "Enter"}));
    drawn_again("stop and fg");

    ASSERT_TRUE(tmux({"resize-window", "-x", "60", "-y", "20"}));
    const std::string one_line = "zantype needs 80x24, the terminal is 60x20";
    ASSERT_TRUE(shows(one_line));
    ASSERT_TRUE(tmux({"resize-window", "-x", "80", "-y", "24"}));
    drawn_again("too small and back");

    ASSERT_EQ(kill(program, SIGTSTP), 0);
    ASSERT_TRUE(shows("Stopped"));
    ASSERT_TRUE(tmux({"resize-window", "-x", "60", "-y", "20"}));
    ASSERT_TRUE(tmux({"resize-window", "-x", "80", "-y", "24"}));
    ASSERT_TRUE(tmux({"send-keys", "fg", "Enter"}));
    drawn_again("too small and back while stopped, then fg");
  }

  // The previous ZAN partition becomes write/read, partition 2 the ZAN
  // partition; leaving writes both disks.
  ASSERT_TRUE(tmux({"send-keys", "W"}));
  const std::string moved = "    2        A     ZAN";
  EXPECT_TRUE(shows(moved));
  ASSERT_TRUE(tmux({"send-keys", "Enter"}));
  EXPECT_TRUE(shows("restart"));
  const std::string events = "write 0x80 ok\nwrite 0x81 ok\nrestart\n";
  EXPECT_EQ(logged_events_once(log(), events, {program}), events);
}

// A ZAN move whose leaving write fails ends with the reason on rows 2 and 4,
// where the cursor was left: the shell's prompt and the line on standard
// error still go below the editor's rows, not into the listing.
TEST_F(TerminalPane, AfterAFailedLeavingWriteTheShellWritesBelowTheScreen) {
  write_disks(images::demo_first_disk(), images::demo_second_disk());
  // Room below the screen for the lines on standard error and the shell's.
  ASSERT_TRUE(start(80, 40, {"env", "PS1=$ ", "HISTFILE=", "bash", "--norc", "--noprofile", "-i"}));
  ASSERT_TRUE(shows("$"));
  // Every fsync fails, made so by strace.
  std::string command = "ASAN_OPTIONS=" + traced_asan_options();
  for (const std::string &word :
       fault_injection({"fsync", "error=EIO"}, {zantype_path(), "--unit", "D", hd0(), hd1()}))
    command += " " + word;
  command += "; echo status $?";
  ASSERT_TRUE(tmux({"send-keys", "-l", command}));
  ASSERT_TRUE(tmux({"send-keys", "Enter"}));
  ASSERT_TRUE(shows(selection));
  ASSERT_TRUE(tmux({"send-keys", "3", "Enter", "D", "W", "Enter"}));
  ASSERT_TRUE(shows("status 3"));
  const std::string shown = last.rows;
  std::vector<std::string> rows;
  std::istringstream lines(shown);
  for (std::string line; std::getline(lines, line);)
    rows.push_back(line);
  const auto starts = [&](size_t row, const std::string &text) {
    return row < rows.size() && rows[row].rfind(text, 0) == 0;
  };
  size_t third = 0;
  while (third < rows.size() && !starts(third, "    3        A     ZAN    C:     4096"))
    ++third;
  // The listing as the move left it, every row in place, and what the shell
  // and standard error wrote only after it.
  ASSERT_LT(third, rows.size()) << shown;
  EXPECT_TRUE(starts(third + 1, "    4             E.ZAN  D:...  1000000")) << shown;
  EXPECT_TRUE(starts(third + 2, "    5              W/R    F:    15000")) << shown;
  EXPECT_TRUE(starts(third + 13, "   16")) << shown;
  size_t told = third;
  while (told < rows.size() && !starts(told, "zantype: disk 0x80 ("))
    ++told;
  EXPECT_GT(told, third + 17) << shown; // below the prompts of rows 20 to 22
  EXPECT_LT(told, rows.size()) << shown;
}

// A window made too small shows one line in place of the screen and takes
// keys meanwhile, without drawing their answers; large enough again, it
// shows the whole screen, the answers included.
TEST_F(TerminalPane, TooSmallWindowShowsOneLineThenTheWholeScreenAgain) {
  write_disks(images::demo_first_disk(), images::demo_second_disk());
  ASSERT_TRUE(start(80, 24));
  ASSERT_TRUE(shows(selection));

  const pid_t program = pane_process();
  ASSERT_GT(program, 0);

  ASSERT_TRUE(tmux({"resize-window", "-x", "60", "-y", "20"}));
  const std::string one_line =
      "zantype needs 80x24, the terminal is 60x20\n" + std::string(19, '\n');
  EXPECT_EQ(pane_shown_as(one_line), one_line);
  ASSERT_TRUE(comes_to(program, waits_for_a_key, "the program waiting for a key"));
  const long long read_before = view_of(program).bytes_read;
  ASSERT_TRUE(tmux({"send-keys", "2", "Enter"}));
  // Both keys read and the next one awaited: all the program writes for
  // them is written, and then taken in by the pane.
  ASSERT_TRUE(comes_to(
      program,
      [&](const process_view &v) { return waits_for_a_key(v) && v.bytes_read >= read_before + 2; },
      "both keys read, the program waiting for the next"));
  ASSERT_TRUE(all_taken_in());
  EXPECT_EQ(tmux({"capture-pane", "-p"}), one_line);
  // Narrower than the line, it is cut short of the last column rather than
  // wrapped.
  ASSERT_TRUE(tmux({"resize-window", "-x", "30", "-y", "10"}));
  const std::string cut = "zantype needs 80x24, the term\n" + std::string(9, '\n');
  EXPECT_EQ(pane_shown_as(cut), cut);

  ASSERT_TRUE(tmux({"resize-window", "-x", "80", "-y", "24"}));
  const std::string want = demo_screen_after_two(24), cursor = "72,21 80x24\n";
  pane_comes_to([&](const pane_view &v) { return v.rows == want && v.cursor == cursor; },
                want + "cursor and size " + cursor);
  EXPECT_EQ(last.rows, want);
  EXPECT_EQ(last.cursor, cursor);
}

// In a pane smaller than 80x24 the program does not start: exit status 2,
// the sizes named, no log opened, the disks untouched.
TEST_F(TerminalPane, SmallPaneIsRefusedAtTheStart) {
  write_disks(images::demo_first_disk(), images::demo_second_disk());
  const std::string message =
      "zantype: the terminal has 60 columns and 20 rows; the editor needs 80 columns and 24 rows";
  const std::string shown = run_in_pane(60, 20, {"--unit", "D", "--log", log(), hd0(), hd1()});
  EXPECT_NE(shown.find(message + "\nstatus 2\n"), std::string::npos) << shown;
  EXPECT_FALSE(std::ifstream(log()).good());
  EXPECT_TRUE(image_is(hd0(), images::demo_first_disk()));
  EXPECT_TRUE(image_is(hd1(), images::demo_second_disk()));
}

// --set shows no screen: a small pane is no reason to refuse it.
TEST_F(TerminalPane, SetRunsInASmallPane) {
  write_disks(images::demo_first_disk(), images::demo_second_disk());
  const std::string shown =
      run_in_pane(60, 20, {"--set", "17=r", "--unit", "D", "--log", log(), hd0(), hd1()});
  EXPECT_NE(
      shown.find("partition 17 (0x81 entry 1): 0x51 write-read -> 0x50 read-only\nstatus 0\n"),
      std::string::npos)
      << shown;
  EXPECT_EQ(logged_events(log()), "unit 8 0\nwrite 0x80 ok\nwrite 0x81 ok\n");
}

} // namespace
} // namespace e2e
