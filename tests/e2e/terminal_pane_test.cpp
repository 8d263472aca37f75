// The hosted program in an 80x25 terminal pane (tmux): the screen as the
// terminal shows it, every row within its 80 columns, nothing wrapped onto
// the next row.
#include "e2e_fixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>

namespace e2e {
namespace {

// Runs a program found on PATH, with no shell between: its standard output
// when it ends with status 0.
std::optional<std::string> run_tool(const std::vector<std::string> &args, bool want_output) {
  int out[2];
  if (pipe(out) != 0)
    return std::nullopt;
  std::vector<char *> argv;
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    // A starting server keeps what it inherits: only a client that answers
    // gets the pipe.
    dup2(want_output ? out[1] : null, 1);
    dup2(null, 2);
    close(out[0]);
    close(out[1]);
    unsetenv("TMUX");
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(got));
  close(out[0]);
  const int status = wait_for_child(pid, 30);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return text;
}

class pane_run : public editor_run {
protected:
  // A tmux server of its own, whose one pane is 80x25 without a status line,
  // runs the program on the two images.
  ::testing::AssertionResult start() {
    std::ofstream(dir.path("tmux.conf")) << "set -g status off\n";
    std::vector<std::string> args = {
        "tmux", "-S",  socket(), "-f", dir.path("tmux.conf"), "new-session", "-d", "-x",
        "80",   "-y",  "25",     "--", zantype_path(),        "--unit",      "D",  "--log",
        log(),  hd0(), hd1()};
    if (!run_tool(args, false))
      return ::testing::AssertionFailure()
             << "tmux did not start (tests/install-deps.sh installs it)";
    started = true;
    return ::testing::AssertionSuccess();
  }

  std::optional<std::string> tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-S", socket()});
    return run_tool(args, true);
  }

  // The pane's rows once `needle` stands on it, or what it showed last.
  std::string pane_showing(const std::string &needle) {
    std::string shown;
    for (int tries = 0; tries < 1500; ++tries) {
      shown = tmux({"capture-pane", "-p"}).value_or("");
      if (shown.find(needle) != std::string::npos)
        break;
      usleep(20000);
    }
    return shown;
  }

  void TearDown() override {
    if (started)
      tmux({"kill-server"});
  }

  std::string socket() const { return dir.path("tmux.sock"); }
  bool started = false;
};

using TerminalPane = pane_run;

TEST_F(TerminalPane, DemoScreenFitsEightyColumns) {
  write_disks(images::demo_first_disk(), images::demo_second_disk());
  ASSERT_TRUE(start());
  const std::string selection = "Nr. der zu aendernden Partition (";
  ASSERT_NE(pane_showing(selection).find(selection), std::string::npos);
  ASSERT_TRUE(tmux({"send-keys", "2", "Enter"}));

  const std::string new_type_prompt =
      "Neuer Partition-Typ ( D ZAN, W W/R, R R/O, RETURN --> zurueck zu ZAN):";
  const std::string want =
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
      new_type_prompt + "\n\n\n\n";
  EXPECT_EQ(pane_showing(new_type_prompt), want);
  // The answer is awaited at row 21, column 72.
  EXPECT_EQ(tmux({"display-message", "-p", "#{cursor_x},#{cursor_y} #{pane_width}x#{pane_height}"}),
            "72,21 80x25\n");
}

} // namespace
} // namespace e2e
