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
    if (run_tool(args, tool_output::none).status != 0)
      return ::testing::AssertionFailure()
             << "tmux did not start (tests/install-deps.sh installs it)";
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
