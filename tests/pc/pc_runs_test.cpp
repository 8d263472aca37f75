// ZANTYPE.COM on a PC BIOS (the rig: SeaBIOS in QEMU, IDE disks): the
// restart followed through the BIOS bootstrap to the partition that boots,
// the BIOS's own disk errors, and the command tail. The comparison table of
// tests/dos runs on the rig as well.
#include "core/editor/screen_texts.h"
#include "platform/dos/bios_status.h"
#include "program_runs.h"
#include "run_disks.h"
#include "same_bytes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace dos_runs {
namespace {

using images::boot_sector;

boot_sector sixteen_second() {
  boot_sector s = boot_sector::sixteen_entries();
  s.set(1, {0x00, 0x01, 1000}).set(2, {0x80, 0x04, 50000}).set(3, {0x00, 0x51, 7});
  s.set(5, {0x00, 0x50, 300}).set(12, {0x00, 0x51, 4096});
  return s;
}

run_setup with_boot_code(run_setup s) {
  s.pc_boot_code = true;
  return s;
}

::testing::AssertionResult same_images(const run_outcome &pc, const run_outcome &hosted) {
  if (pc.images.size() != hosted.images.size())
    return ::testing::AssertionFailure()
           << pc.images.size() << " images, hosted " << hosted.images.size();
  for (size_t i = 0; i < pc.images.size(); ++i) {
    if (pc.images[i] != hosted.images[i])
      return ::testing::AssertionFailure() << "disk " << i << " differs from the hosted run's";
  }
  return ::testing::AssertionSuccess();
}

// What a PC run shares with the hosted run of the same setup: the console
// bytes, the disks afterwards and the mode switches.
void expect_as_hosted(const run_outcome &pc, const run_outcome &hosted) {
  EXPECT_TRUE(same_bytes("console bytes", pc.console, hosted.console)) << pc.notes;
  EXPECT_TRUE(same_images(pc, hosted)) << pc.notes;
  EXPECT_EQ(pc.units, hosted.units) << pc.notes;
}

struct restart_case {
  const char *name;
  run_setup setup;
  std::string booted; // the boot report after the restart, empty: no restart
};

// Every session is compared with the hosted program's on the same disks,
// which carry the rig's boot code; what the PC then boots is the point.
TEST(PcRestart, ZanMoveBootsTheNewPartitionOtherwiseNoRestart) {
  const std::vector<restart_case> cases = {
      {"move_1_to_2_on_4_4", {{four_first(), four_second()}, "2DW\r", 'D'}, "booted 0x80 entry 2"},
      {"move_1_to_2_on_16_16",
       {{images::demo_first_disk(), sixteen_second()}, "2\rDR\r", 'D'},
       "booted 0x80 entry 2"},
      // Entries 1 and 3 active before: the move clears 1 and demotes 3.
      {"move_1_to_2_beside_two_active_entries",
       {{four_first_two_active(), four_second()}, "2DR\r", 'D'},
       "booted 0x80 entry 2"},
      {"move_to_3_on_16",
       {{images::demo_first_disk(), images::demo_second_disk()}, "3\rDW\r", 'D'},
       "booted 0x80 entry 3"},
      // Disk 0x81's own active entry turned write/read: no new ZAN partition.
      {"write_read_on_second_disk_active", {{four_first(), four_second()}, "8W\r", 'D'}, ""},
      {"leave_at_once", {{four_first(), four_second()}, "\r", 'D'}, ""},
      {"move_abandoned_at_previous_type", {{four_first()}, "2D\r", 'D'}, ""},
  };
  scratch_dir scratch("pc-restart");
  for (const restart_case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = scratch.path() + "/" + c.name;
    const run_setup setup = with_boot_code(c.setup);
    const run_outcome hosted = run_hosted(setup, dir + "-hosted");
    const run_outcome pc = run_on_pc(setup, dir + "-pc");
    expect_as_hosted(pc, hosted);
    EXPECT_EQ(pc.restarted, hosted.restarted) << pc.notes;
    EXPECT_EQ(pc.restarted, !c.booted.empty()) << pc.notes;
    EXPECT_EQ(pc.booted, c.booted) << pc.notes;
    if (!pc.restarted) {
      EXPECT_TRUE(pc.status_known) << pc.notes;
      EXPECT_EQ(pc.status, hosted.status) << pc.notes;
      // Without a restart the disks still boot the partition they did.
      std::vector<std::string> paths;
      for (size_t i = 0; i < setup.disks.size(); ++i)
        paths.push_back(dir + "-pc/hd" + std::to_string(i) + ".img");
      EXPECT_EQ(boot_on_pc(paths, dir + "-boot"), "booted 0x80 entry 1");
    }
  }
  if (HasFailure())
    scratch.keep();
}

// The power cut before each INT 13h write of a session in turn, and once
// past its last write. The session turns a read-only partition of disk 0x81
// write/read and then moves the ZAN partition of disk 0x80 from 1 to 3, so
// that each disk is written more than once. Wherever the power goes, each
// disk holds the sector 0 it had or the one the whole session gives it,
// byte for byte, and the PC boots the partition disk 0x80 then names.
TEST(PcPowerCut, EachDiskHoldsItsOldOrNewSectorAndBootsOldOrNewZan) {
  struct cut_session {
    const char *name;
    run_setup setup;
  };
  const std::vector<cut_session> sessions = {
      {"write_read_on_0x81_then_move_1_to_3_on_4_4",
       {{four_first(), four_second()}, "5W3DW\r", 'D'}},
      {"write_read_on_0x81_then_move_1_to_3_on_16_4",
       {{images::demo_first_disk(), images::demo_second_disk()}, "18\rW3\rDW\r", 'D'}},
  };
  const std::string old_boot = "booted 0x80 entry 1";
  const std::string new_boot = "booted 0x80 entry 3";
  scratch_dir scratch("pc-power_cut");
  for (const cut_session &c : sessions) {
    SCOPED_TRACE(c.name);
    const std::string dir = scratch.path() + "/" + c.name;
    const run_setup setup = with_boot_code(c.setup);
    std::vector<std::vector<uint8_t>> before;
    for (const std::string &path : write_disks(setup, dir + "-before"))
      before.push_back(images::read_file(path, images::whole_file));

    // The whole session: what the disks become, and how many writes it
    // makes.
    const run_outcome hosted = run_hosted(setup, dir + "-hosted");
    const run_outcome whole = run_on_pc(setup, dir + "-whole");
    expect_as_hosted(whole, hosted);
    ASSERT_TRUE(whole.restarted) << whole.notes;
    EXPECT_EQ(whole.booted, new_boot) << whole.notes;
    ASSERT_GE(whole.writes.size(), 2u) << whole.notes;
    for (size_t i = 0; i < before.size(); ++i)
      ASSERT_NE(whole.images[i], before[i]) << "the session leaves disk " << i << " as it was";

    for (size_t k = 1; k <= whole.writes.size() + 1; ++k) {
      SCOPED_TRACE("power cut before write " + std::to_string(k));
      run_setup cut = setup;
      cut.power_cut = static_cast<int>(k);
      const std::string cut_dir = dir + "-cut" + std::to_string(k);
      const run_outcome pc = run_on_pc(cut, cut_dir);
      EXPECT_EQ(pc.runner_status, 0) << pc.notes;
      if (k <= whole.writes.size()) {
        EXPECT_TRUE(pc.power_cut) << pc.notes;
        EXPECT_FALSE(pc.restarted) << pc.notes;
        EXPECT_EQ(pc.writes.size(), k - 1) << pc.notes;
        ASSERT_FALSE(pc.events.empty()) << pc.notes;
        EXPECT_EQ(pc.events.back(), "power-cut at " + whole.writes[k - 1]) << pc.notes;
      } else {
        // Past the last write nothing is cut: the run is the whole one.
        EXPECT_FALSE(pc.power_cut) << pc.notes;
        EXPECT_TRUE(pc.restarted) << pc.notes;
        EXPECT_EQ(pc.events, whole.events) << pc.notes;
        EXPECT_TRUE(same_bytes("console bytes", pc.console, whole.console)) << pc.notes;
      }
      ASSERT_EQ(pc.images.size(), before.size()) << pc.notes;
      std::vector<std::string> paths;
      for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(pc.images[i] == before[i] || pc.images[i] == whole.images[i])
            << "disk " << i << " holds neither its old nor its new sector\n"
            << pc.notes;
        paths.push_back(cut_dir + "/hd" + std::to_string(i) + ".img");
      }
      EXPECT_EQ(boot_on_pc(paths, cut_dir + "-boot"),
                pc.images[0] == before[0] ? old_boot : new_boot)
          << pc.notes;
    }
  }
  if (HasFailure())
    scratch.keep();
}

// Standard input is the console, and every key comes late: the input status
// says 0 until the program has waited for the key. The session runs to its
// end as on the keys from a file.
TEST(PcConsole, LateKeysRunTheSessionToItsEnd) {
  const std::vector<restart_case> cases = {
      {"read_only_to_write_read",
       {{images::demo_first_disk(), images::demo_second_disk()}, "2\rW\r", 'D'},
       ""},
      {"zan_move",
       {{images::demo_first_disk(), images::demo_second_disk()}, "3\rDR\r", 'D'},
       "booted 0x80 entry 3"},
  };
  scratch_dir scratch("pc-console");
  for (const restart_case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = scratch.path() + "/" + c.name;
    run_setup setup = with_boot_code(c.setup);
    const run_outcome hosted = run_hosted(setup, dir + "-hosted");
    setup.console_keys = true;
    const run_outcome pc = run_on_pc(setup, dir + "-pc");
    expect_as_hosted(pc, hosted);
    EXPECT_EQ(pc.runner_status, 0) << pc.notes;
    EXPECT_EQ(pc.restarted, hosted.restarted) << pc.notes;
    EXPECT_EQ(pc.booted, c.booted) << pc.notes;
    if (!hosted.restarted) {
      EXPECT_TRUE(pc.status_known) << pc.notes;
      EXPECT_EQ(pc.status, hosted.status) << pc.notes;
      EXPECT_EQ(hosted.status, 0) << hosted.notes;
    }
  }
  if (HasFailure())
    scratch.keep();
}

// The rig's disk boot code as a PC's bootstrap meets it, on disks no session
// touched.
TEST(PcBoot, BootCodeBootsTheOneActiveEntryOrReportsTheFailedBoot) {
  boot_sector none = four_first();
  none.set(1, {0x00, 0x04, 409600});
  boot_sector two = four_first();
  two.set(3, {0x80, 0x01, 8190});
  boot_sector fourth = four_first();
  fourth.set(1, {0x00, 0x04, 409600}).set(4, {0x80, 0x01, 2000000});
  boot_sector sixteen = images::demo_first_disk();
  sixteen.set(1, {0x00, 0x04, 409600}).set(2, {0x80, 0x04, 20480});
  struct boot_case {
    const char *name;
    boot_sector disk;
    bool boot_code;
    std::string report;
  };
  const std::vector<boot_case> cases = {
      {"entry_1", four_first(), true, "booted 0x80 entry 1"},
      {"entry_4", fourth, true, "booted 0x80 entry 4"},
      {"entry_2_of_16", sixteen, true, "booted 0x80 entry 2"},
      {"none_active", none, true, "no active entry"},
      {"two_active", two, true, "2 active entries"},
      // Any other disk is not jumped into: the rig ends at the restart.
      {"without_boot_code", four_first(), false, ""},
  };
  scratch_dir scratch("pc-boot");
  for (const boot_case &c : cases) {
    SCOPED_TRACE(c.name);
    run_setup setup{{c.disk, four_second()}, "", 0};
    setup.pc_boot_code = c.boot_code;
    const std::string dir = scratch.path() + "/" + c.name;
    const std::vector<std::string> paths = write_disks(setup, dir);
    EXPECT_EQ(boot_on_pc(paths, dir + "/boot"), c.report);
  }
  if (HasFailure())
    scratch.keep();
}

// Disk 0x81 absent: the BIOS has one IDE disk, and its read of 0x81 fails;
// the session is the hosted program's with HD0 alone.
TEST(PcBiosErrors, AbsentSecondDiskIsSilent) {
  scratch_dir scratch("pc-absent_second_disk");
  const std::vector<run_setup> setups = {
      {{four_first()}, "3R\r", 'D'},
      {{images::demo_first_disk()}, "2\rW\r", 'D'},
  };
  int run = 0;
  for (const run_setup &setup : setups) {
    SCOPED_TRACE(run);
    const std::string dir = scratch.path() + "/" + std::to_string(run++);
    const run_outcome hosted = run_hosted(setup, dir + "-hosted");
    const run_outcome pc = run_on_pc(setup, dir + "-pc");
    expect_as_hosted(pc, hosted);
    EXPECT_EQ(pc.status, hosted.status) << pc.notes;
    EXPECT_EQ(pc.units.size(), 1u) << pc.notes;
  }
  if (HasFailure())
    scratch.keep();
}

// Every write of disk 0x80 fails in the IDE controller. Row 2 shows the
// device-error text the DOS layer makes of the BIOS status (an IDE write
// error comes back from the BIOS as 0Ch), row 4 the extended error the
// stand-in has from the last DOS call it refused (the probe of C:). The
// image keeps its sector; disk 0x81 is written as without the fault.
TEST(PcBiosErrors, FailedWriteOfFirstDiskShowsTheBiosStatus) {
  scratch_dir scratch("pc-failed_write");
  run_setup setup{{images::demo_first_disk(), images::demo_second_disk()}, "2\rW\r", 'D'};
  const run_outcome hosted = run_hosted(setup, scratch.path() + "/hosted");
  setup.fail_writes = 0x80;
  const run_outcome pc = run_on_pc(setup, scratch.path() + "/pc");

  // Both lines in blink and reverse; the listing is drawn over row 4 after
  // it, so the bytes are searched rather than the final screen.
  const disk_status bios = disk_status_from_bios(0x0C00, true);
  const std::string row2 =
      "\x1b[3;1f\x1b[;5;7m" + std::string(device_error_texts[bios.ax]) + "\x1b[0m";
  const std::string row4 = "\x1b[5;1f\x1b[;5;7m" + std::string(error_code_words) + "15" +
                           error_class_words + "8" + error_action_words + "3" + error_locus_words +
                           "2\x1b[0m";
  EXPECT_NE(pc.console.find(row2), std::string::npos) << pc.notes << "\nconsole: " << pc.console;
  EXPECT_NE(pc.console.find(row4), std::string::npos) << pc.notes << "\nconsole: " << pc.console;
  EXPECT_EQ(pc.units, hosted.units) << pc.notes;
  // The disk does not hold what the screen shows: errorlevel 3.
  EXPECT_TRUE(pc.status_known) << pc.notes;
  EXPECT_EQ(pc.status, 3) << pc.notes;
  ASSERT_EQ(pc.images.size(), 2u);
  const auto &sector = setup.disks[0].bytes();
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), pc.images[0].begin()))
      << "disk 0x80 was written";
  EXPECT_EQ(pc.images[1], hosted.images[1]);

  // The same fault on disk 0x81: its image keeps its sector, 0x80's is
  // written.
  setup.fail_writes = 0x81;
  const run_outcome second = run_on_pc(setup, scratch.path() + "/pc-0x81");
  ASSERT_EQ(second.images.size(), 2u) << second.notes;
  EXPECT_EQ(second.images[0], hosted.images[0]) << second.notes;
  const auto &sector81 = setup.disks[1].bytes();
  EXPECT_TRUE(std::equal(sector81.begin(), sector81.end(), second.images[1].begin()))
      << "disk 0x81 was written";
  // Disk 0x81's failed write is shown as one of disk 0x80 would be.
  EXPECT_NE(second.console.find(row2), std::string::npos) << second.notes;
  EXPECT_EQ(second.status, 3) << second.notes;
  if (HasFailure())
    scratch.keep();
}

// A ZAN move whose leaving write fails: the machine is not restarted, the
// reason stays on the screen and the program ends with errorlevel 3; the
// disk still boots the partition it did.
TEST(PcBiosErrors, FailedLeavingWriteDoesNotRestart) {
  scratch_dir scratch("pc-failed_leaving_write");
  for (int failing : {0x80, 0x81}) {
    SCOPED_TRACE(failing);
    run_setup setup =
        with_boot_code({{images::demo_first_disk(), images::demo_second_disk()}, "3\rDW\r", 'D'});
    setup.fail_writes = failing;
    const std::string dir = scratch.path() + "/" + std::to_string(failing);
    const run_outcome pc = run_on_pc(setup, dir);
    EXPECT_FALSE(pc.restarted) << pc.notes;
    EXPECT_TRUE(pc.status_known) << pc.notes;
    EXPECT_EQ(pc.status, 3) << pc.notes;
    const disk_status bios = disk_status_from_bios(0x0C00, true);
    EXPECT_NE(pc.console.find(device_error_texts[bios.ax]), std::string::npos) << pc.notes;
    EXPECT_EQ(boot_on_pc({dir + "/hd0.img", dir + "/hd1.img"}, dir + "-boot"),
              failing == 0x80 ? "booted 0x80 entry 1" : "booted 0x80 entry 3");
  }
  if (HasFailure())
    scratch.keep();
}

// The command tail on the PC as in DOSBox: the same console bytes, status,
// probes and mode switches. Disk 0x80 is unrecognised, so that a disk read
// shows; ZANTYPE /?, /H and /HELP read none and ask no unit driver.
TEST(PcCommandTail, AsInDosboxAndHelpAsksNothing) {
  ASSERT_FALSE(dosbox_command().empty()) << dosbox_missing;
  scratch_dir scratch("pc-command_tail");
  int run = 0;
  const std::set<std::string> help_tails = {" /?", " /? ", " /H", " /help"};
  for (const char *tail : {" /?", " /? ", " /H", " /help", " ?", " /HEL"}) {
    SCOPED_TRACE(tail);
    run_setup setup{{boot_sector(0x55, 0xAA), images::demo_second_disk()}, "\r", 'D'};
    setup.command_tail = tail;
    const std::string dir = scratch.path() + "/" + std::to_string(run++);
    const run_outcome dosbox = run_in_dosbox(setup, dir + "-dosbox");
    const run_outcome pc = run_on_pc(setup, dir + "-pc");
    EXPECT_TRUE(same_bytes("console bytes", pc.console, dosbox.console)) << pc.notes;
    // DOSBox's batch file tells 0, 1, 2, 3 and 255 apart, every other
    // status as one.
    EXPECT_TRUE(pc.status_known) << pc.notes;
    if (dosbox.status_known) {
      EXPECT_EQ(pc.status, dosbox.status) << pc.notes << dosbox.notes;
    } else {
      EXPECT_TRUE(pc.status >= 2 && pc.status <= 254) << pc.notes << dosbox.notes;
    }
    EXPECT_EQ(pc.probes, dosbox.probes) << pc.notes;
    EXPECT_EQ(pc.units, dosbox.units) << pc.notes;
    if (help_tails.count(tail) > 0) {
      EXPECT_EQ(pc.probes, 0) << pc.notes;
      EXPECT_FALSE(pc.console.empty());
      EXPECT_EQ(pc.console.find("\x1b[2J"), std::string::npos) << "the editor started";
    }
  }
  if (HasFailure())
    scratch.keep();
}

// The rig fails a run in which the program does what a DOS run must not,
// and names it.
TEST(PcRig, FailsTheRunOnUndeclaredCalls) {
  struct wrong_call {
    const char *tail;
    std::string event;
  };
  const std::vector<wrong_call> cases = {
      {" R", "the program returned to the stand-in"},
      {" T", "undeclared INT 20h"},
      {" P", "undeclared INT 21h AX=0950"},
      {" K", "undeclared INT 21h AX=064B"}, // AH=06h with DL=FFh reads a key
  };
  scratch_dir scratch("pc-rig");
  int run = 0;
  for (const wrong_call &c : cases) {
    SCOPED_TRACE(c.tail);
    run_setup setup{{four_first()}, "", 0};
    setup.command_tail = c.tail;
    setup.pc_program = PC_WRONG_CALLS_COM;
    const run_outcome pc = run_on_pc(setup, scratch.path() + "/" + std::to_string(run++));
    EXPECT_EQ(pc.runner_status, 1) << pc.notes;
    EXPECT_FALSE(pc.status_known) << pc.notes;
    EXPECT_EQ(pc.events, std::vector<std::string>{c.event}) << pc.notes;
  }
  // A program that never ends: the run is cut off at its bound and fails,
  // with no status and no event.
  run_setup hang{{four_first()}, "", 0};
  hang.command_tail = " H";
  hang.pc_program = PC_WRONG_CALLS_COM;
  hang.pc_timeout = 2;
  const run_outcome hung = run_on_pc(hang, scratch.path() + "/hang");
  EXPECT_EQ(hung.runner_status, 1) << hung.notes;
  EXPECT_FALSE(hung.status_known) << hung.notes;
  EXPECT_FALSE(hung.restarted) << hung.notes;
  EXPECT_TRUE(hung.events.empty()) << hung.notes;
  EXPECT_NE(hung.notes.find("did not end within 2 s"), std::string::npos) << hung.notes;

  // The same program ending as it should: the run counts.
  run_setup ending{{four_first()}, "", 0};
  ending.command_tail = " x";
  ending.pc_program = PC_WRONG_CALLS_COM;
  const run_outcome pc = run_on_pc(ending, scratch.path() + "/ending");
  EXPECT_EQ(pc.runner_status, 0) << pc.notes;
  EXPECT_EQ(pc.status, 7) << pc.notes;
  if (HasFailure())
    scratch.keep();
}

// The input status of standard input as the rig answers it to a program
// that asks until a key is waiting: on the console of late keys it says
// none three times, for a file with keys left never.
TEST(PcRig, ConsoleInputStatusSaysNoneUntilTheKeyIsTyped) {
  scratch_dir scratch("pc-rig-input_status");
  for (bool console : {true, false}) {
    SCOPED_TRACE(console ? "console" : "file");
    run_setup setup{{four_first()}, "x", 0};
    setup.command_tail = " S";
    setup.pc_program = PC_WRONG_CALLS_COM;
    setup.console_keys = console;
    const run_outcome pc = run_on_pc(setup, scratch.path() + (console ? "/console" : "/file"));
    EXPECT_EQ(pc.runner_status, 0) << pc.notes;
    EXPECT_EQ(pc.console, "x") << pc.notes;
    EXPECT_TRUE(pc.status_known) << pc.notes;
    EXPECT_EQ(pc.status, console ? 3 : 0) << pc.notes;
  }
  if (HasFailure())
    scratch.keep();
}

} // namespace
} // namespace dos_runs
