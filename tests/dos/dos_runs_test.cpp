// The DOS program against the hosted program, on two DOS machines: DOSBox
// and a PC BIOS (the rig of tests/pc). On the same disk images and keys both
// programs must write the same console bytes, leave the same sectors, end
// with the same status or restart, and send the unit driver the same mode
// switches.
#include "core/editor/screen_texts.h"
#include "platform/dos/help.h"
#include "program_runs.h"
#include "run_disks.h"
#include "same_bytes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

namespace dos_runs {
namespace {

using images::boot_sector;

boot_sector sixteen_second() {
  boot_sector s = boot_sector::sixteen_entries();
  s.set(1, {0x00, 0x01, 1000}).set(2, {0x80, 0x04, 50000}).set(3, {0x00, 0x51, 7});
  s.set(5, {0x00, 0x50, 300}).set(9, {0x00, 0xFE, 64}).set(12, {0x00, 0x51, 4096});
  s.set(16, {0x00, 0xA0, 123456789});
  return s;
}

// The layout marker's bytes in the wrong order.
boot_sector unrecognised() { return boot_sector(0x55, 0xAA); }

const int restarts = -1; // in place of an exit status

struct scenario {
  const char *name;
  run_setup setup;
  // What the hosted program is known to do with it, so that each scenario
  // is sure to take the road it is named for.
  int hosted_status;
  std::vector<std::string> hosted_units;
};

std::string keys(std::initializer_list<std::string> parts) {
  std::string k;
  for (const std::string &p : parts)
    k += p;
  return k;
}

const boot_sector demo16 = images::demo_first_disk();
const boot_sector demo4 = images::demo_second_disk();

const std::vector<scenario> scenarios = {
    // Start-up on every layout, leaving at once.
    {"start_4", {{four_first()}, "\r", 'D'}, 0, {}},
    {"start_16", {{demo16}, "\r", 'D'}, 0, {}},
    {"start_4_4", {{four_first(), four_second()}, "\r", 'D'}, 0, {}},
    {"start_4_16", {{four_first(), sixteen_second()}, "\r", 'D'}, 0, {}},
    {"start_16_4", {{demo16, demo4}, "\r", 'D'}, 0, {}},
    {"start_16_16", {{demo16, sixteen_second()}, "\r", 'D'}, 0, {}},
    {"start_without_unit_driver", {{demo16, demo4}, "\r", 0}, 0, {}},
    {"first_disk_unrecognised", {{unrecognised(), demo4}, "\r", 'D'}, 255, {}},
    {"second_disk_unrecognised", {{four_first(), unrecognised()}, "\r", 'D'}, 0, {}},
    // Single-key selection: beyond the count, no digit, a partition that
    // cannot be changed, an extended key (zero byte, then 'H'), Ctrl-C.
    {"single_key_selection",
     {{four_first()}, keys({"9", "x", "4", std::string("\0H", 2), "\x03"}), 'D'},
     0,
     {}},
    // Numeric selection: 0, beyond the count, unchangeable kinds, Ctrl-C,
    // digits and letters erased again, RETURN on the empty answer.
    {"numeric_selection",
     {{demo16, demo4}, keys({"0\r", "99\r", "4\r", "12\r", "7\r", "\x03", "1a2\b\b\r"}), 'D'},
     0,
     {}},
    // Partition 2 read-only to write/read: unit D (drive 4), mode 1.
    {"read_only_to_write_read", {{demo16, demo4}, "2\rW\r", 'D'}, 0, {"unit 4 1"}},
    // The same without a unit driver: the type changes, no mode switch goes
    // out (the PC rig records any).
    {"read_only_to_write_read_without_unit_driver", {{demo16, demo4}, "2\rW\r", 0}, 0, {}},
    // Partition 3 write/read to read-only; partition 2 is read-only before
    // it, so the unit is E (drive 5).
    {"write_read_to_read_only", {{four_first(), four_second()}, "3R\r", 'D'}, 0, {"unit 5 0"}},
    // The active partition 1 read-only: the new-ZAN prompt refuses 5, 1 and
    // the extended partition 4, takes 3; then the keys run out.
    {"active_to_read_only", {{four_first()}, "1R5143", 'D'}, 1, {"unit 4 0"}},
    // The second disk's own active entry turned read-only or write/read: no
    // new-ZAN prompt, no restart. Partition 8 is the fourth unit (G, drive
    // 7); partition 18 the fifth (H, drive 8), redrawn in the right-hand
    // column.
    {"second_disk_active_to_read_only",
     {{four_first(), four_second()}, "8R\r", 'D'},
     0,
     {"unit 7 0"}},
    {"second_disk_active_to_write_read_16_16",
     {{demo16, sixteen_second()}, "18\rW\r", 'D'},
     0,
     {"unit 8 1"}},
    // ZAN moves: written only on leaving, then the restart.
    {"zan_move", {{demo16, demo4}, "3\rDR\r", 'D'}, restarts, {}},
    {"zan_move_second_disk_active", {{four_first(), four_second()}, "2DW\r", 'D'}, restarts, {}},
    {"zan_move_two_active_entries",
     {{four_first_two_active(), four_second()}, "2DR\r", 'D'},
     restarts,
     {}},
    {"zan_move_left_at_previous_type", {{four_first()}, "2D\r", 'D'}, 0, {}},
    // The keys end at the new-type prompt, or before the first.
    {"end_of_input", {{demo16, demo4}, "2\r", 'D'}, 1, {}},
    {"no_keys", {{four_first(), four_second()}, "", 'D'}, 1, {}},
    // The NUL device never delivers a key: the same as no keys at all.
    {"keys_from_nul_device", {{four_first(), four_second()}, "", 'D', true, true}, 1, {}},
};

::testing::AssertionResult same_image(size_t disk, const std::vector<uint8_t> &dos,
                                      const std::vector<uint8_t> &hosted) {
  if (dos.size() != hosted.size())
    return ::testing::AssertionFailure() << "disk " << disk << ": DOS image has " << dos.size()
                                         << " bytes, hosted " << hosted.size();
  for (size_t i = 0; i < dos.size(); ++i) {
    if (dos[i] != hosted[i])
      return ::testing::AssertionFailure()
             << "disk " << disk << " differs at offset " << i << ": DOS " << int(dos[i])
             << ", hosted " << int(hosted[i]);
  }
  return ::testing::AssertionSuccess();
}

// Names the scenario in test output instead of its bytes.
void PrintTo(const scenario &s, std::ostream *os) { *os << s.name; }

class DosProgram : public ::testing::TestWithParam<std::tuple<scenario, dos_machine>> {};

TEST_P(DosProgram, MatchesHostedProgram) {
  const scenario &s = std::get<0>(GetParam());
  const dos_machine machine = std::get<1>(GetParam());
  if (machine == dos_machine::dosbox) {
    ASSERT_FALSE(dosbox_command().empty()) << dosbox_missing;
  }
  scratch_dir scratch(std::string("dos-") + machine_name(machine) + "-" + s.name);

  const run_outcome hosted = run_hosted(s.setup, scratch.path() + "/hosted");
  if (s.hosted_status == restarts) {
    EXPECT_TRUE(hosted.restarted) << hosted.notes;
  } else {
    EXPECT_FALSE(hosted.restarted) << hosted.notes;
    EXPECT_TRUE(hosted.status_known);
    EXPECT_EQ(hosted.status, s.hosted_status) << hosted.notes;
  }
  EXPECT_EQ(hosted.units, s.hosted_units) << hosted.notes;

  const run_outcome dos = machine == dos_machine::pc
                              ? run_on_pc(s.setup, scratch.path() + "/pc")
                              : run_in_dosbox(s.setup, scratch.path() + "/dos");
  EXPECT_TRUE(same_bytes("console bytes", dos.console, hosted.console)) << dos.notes;
  EXPECT_EQ(dos.restarted, hosted.restarted) << dos.notes;
  if (hosted.restarted) {
    // The restart does not come back: no status. DOSBox quits there, before
    // its stand-in tells the mode switches; the rig has told them already.
    EXPECT_FALSE(dos.status_known) << dos.notes;
    if (machine == dos_machine::pc) {
      EXPECT_EQ(dos.units, hosted.units) << dos.notes;
    }
  } else {
    EXPECT_TRUE(dos.status_known) << dos.notes;
    EXPECT_EQ(dos.status, hosted.status) << dos.notes;
    // DOSBox's stand-in for the unit driver, which records the switches,
    // is resident only with a letter; the rig records them always.
    if (s.setup.unit_letter != 0 || machine == dos_machine::pc) {
      EXPECT_EQ(dos.units, hosted.units) << dos.notes;
    }
  }
  ASSERT_EQ(dos.images.size(), hosted.images.size());
  for (size_t i = 0; i < dos.images.size(); ++i)
    EXPECT_TRUE(same_image(i, dos.images[i], hosted.images[i]));

  if (HasFailure()) {
    scratch.keep();
    ADD_FAILURE() << "the runs are kept in " << scratch.path();
  }
}

// A BIOS disk call that fails with the carry flag set: DOSBox has no disk
// 0x80 (but a 0x81, without which it would feign a read). The hosted program
// has no such disk failure to compare with: the screen is checked against
// the rows and texts of a failed start.
TEST(DosDiskFailure, AbsentFirstDiskShowsDeviceErrorAndExtendedError) {
  ASSERT_FALSE(dosbox_command().empty()) << dosbox_missing;
  scratch_dir scratch("dos-absent_first_disk");
  run_setup setup{{images::demo_first_disk(), images::demo_second_disk()}, "\r", 'D'};
  setup.mount_first_disk = false;
  const run_outcome dos = run_in_dosbox(setup, scratch.path());

  const std::string esc = "\x1b[";
  const std::string title =
      esc + "2J" + esc + "1;1f" + esc + ";1mAendern des Partition-Typs" + esc + "0m";
  const std::string row2 = esc + "3;1f" + esc + ";5;7m";
  const std::string row4 = esc + "5;1f" + esc + ";5;7mZAN error = ";
  // Any device-error text but that of a write-protected disk (code 0).
  bool one_of_them = false;
  for (uint16_t code = 1; code < device_error_count; ++code) {
    const std::string start = title + row2 + device_error_texts[code] + esc + "0m" + row4;
    one_of_them |= dos.console.compare(0, start.size(), start) == 0;
  }
  EXPECT_TRUE(one_of_them) << "console: " << dos.console;
  ASSERT_GE(dos.console.size(), title.size());
  EXPECT_EQ(dos.console.substr(dos.console.size() - 4), esc + "0m");
  EXPECT_TRUE(dos.status_known) << dos.notes;
  EXPECT_EQ(dos.status, 255) << dos.notes;
  if (HasFailure())
    scratch.keep();
}

// ZANTYPE /? (or /H, /HELP in any case) shows its help and ends with 0,
// any other tail that is not
// blank shows the help's syntax line and ends with 2, both before a disk is
// read or the unit driver asked: without disk 0x80 a read would fail and
// end with 255, and the stand-in counts every probe. A blank tail starts the
// editor as without one, on the same disks as the hosted program.
TEST(DosCommandTail, HelpForSlashQuestionMarkSyntaxLineForAnyOtherTail) {
  ASSERT_FALSE(dosbox_command().empty()) << dosbox_missing;
  scratch_dir scratch("dos-command_tail");
  const std::string help = help_text;
  const std::string syntax_line = help.substr(0, help.find('\n') + 1);
  const struct {
    const char *tail;
    std::string console;
    int status;
  } refused[] = {
      {" /?", help, 0},         {" /h", help, 0},
      {" /HELP", help, 0},      {" /Help", help, 0},
      {" -?", syntax_line, 2},  {" /hel", syntax_line, 2},
      {" /?x", syntax_line, 2}, {" hd0.img", syntax_line, 2},
  };
  int run = 0;
  for (const auto &c : refused) {
    SCOPED_TRACE(c.tail);
    run_setup setup{{images::demo_first_disk(), images::demo_second_disk()}, "2\rW\r", 'D'};
    setup.mount_first_disk = false;
    setup.command_tail = c.tail;
    const run_outcome shown = run_in_dosbox(setup, scratch.path() + "/" + std::to_string(run++));
    EXPECT_EQ(shown.console, c.console) << shown.notes;
    EXPECT_TRUE(shown.status_known) << shown.notes;
    EXPECT_EQ(shown.status, c.status) << shown.notes;
    EXPECT_EQ(shown.probes, 0) << shown.notes;
    EXPECT_TRUE(shown.units.empty()) << shown.notes;
    ASSERT_EQ(shown.images.size(), 2u);
    const boot_sector second = images::demo_second_disk();
    const auto &sector = second.bytes();
    EXPECT_TRUE(same_image(
        1, std::vector<uint8_t>(shown.images[1].begin(), shown.images[1].begin() + sector.size()),
        std::vector<uint8_t>(sector.begin(), sector.end())));
  }

  for (const char *tail : {" ", "   "}) {
    SCOPED_TRACE(std::string("'") + tail + "'");
    run_setup other{{images::demo_first_disk(), images::demo_second_disk()}, "\r", 'D'};
    other.command_tail = tail;
    const std::string dir = scratch.path() + "/" + std::to_string(run++);
    const run_outcome dos = run_in_dosbox(other, dir + "dos");
    const run_outcome hosted = run_hosted(other, dir + "hosted");
    EXPECT_TRUE(same_bytes("console bytes", dos.console, hosted.console)) << dos.notes;
    EXPECT_EQ(dos.status, 0) << dos.notes;
    EXPECT_GE(dos.probes, 1) << dos.notes;
  }
  if (HasFailure())
    scratch.keep();
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, DosProgram,
    ::testing::Combine(::testing::ValuesIn(scenarios),
                       ::testing::Values(dos_machine::dosbox, dos_machine::pc)),
    [](const ::testing::TestParamInfo<std::tuple<scenario, dos_machine>> &info) {
      return std::string(std::get<0>(info.param).name) + "_" +
             machine_name(std::get<1>(info.param));
    });

} // namespace
} // namespace dos_runs
