// Whole runs of the editor on image files: the screen bytes, the images and
// the event log afterwards, and the exit status.
#include "e2e_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>

using images::boot_sector;
using images::partition;

namespace e2e {
namespace {

const partition zan_active{0x80, 0x04, 409600};
const partition read_only{0x00, 0x50, 20480};
const partition foreign{0x00, 0x83, 2048};
const partition extended_zan{0x00, 0x05, 2000000};

boot_sector four_disk() {
  boot_sector s = boot_sector::four_entries();
  s.set(1, zan_active).set(2, read_only).set(3, foreign).set(4, extended_zan);
  return s;
}

// Partition 6 is read-only; partition 2 the only other one of its kind
// before it.
boot_sector second_four_disk() {
  boot_sector s = boot_sector::four_entries();
  s.set(1, {0x00, 0x06, 3}).set(2, {0x00, 0x50, 99}).set(3, {0x00, 0x96, 1});
  s.set(4, {0x00, 0x00, 0});
  return s;
}

expected::screen start_screen(const std::vector<boot_sector> &disks) {
  const auto parts = expected::partitions(disks);
  const int count = static_cast<int>(parts.size());
  expected::screen s;
  s.start_up();
  s.header(count);
  s.listing(parts, 'D');
  s.selection_prompt(count);
  return s;
}

using StartUp = editor_run;

TEST_F(StartUp, FourEntryDiskListedThenLeftAtOnce) {
  ASSERT_TRUE(images::write_image(hd0(), four_disk()));
  const run_result r = run_zantype({"--unit", "D", "--log", log(), hd0()}, "\r", dir);
  expected::screen want = start_screen({four_disk()});
  want.return_answer();
  EXPECT_TRUE(same_bytes("output", r.out, want.bytes()));
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(image_is(hd0(), four_disk()));
  EXPECT_EQ(logged_events(log(), {r.pid}), "");
}

// A second disk that cannot be read or is not recognised is left out
// without a word, and never written.
TEST_F(StartUp, UnusableSecondDiskIsSilent) {
  ASSERT_TRUE(images::write_image(hd0(), four_disk()));
  expected::screen want = start_screen({four_disk()});
  want.return_answer();
  struct second_disk {
    const char *what;
    std::function<void(const std::string &)> make;
  };
  const std::vector<second_disk> cases = {
      {"missing", [](const std::string &) {}},
      {"short", [](const std::string &p) { std::ofstream(p) << std::string(300, 'x'); }},
      {"directory", [](const std::string &p) { mkdir(p.c_str(), 0755); }},
      {"unknown marker",
       [](const std::string &p) { images::write_image(p, boot_sector(0x55, 0xAA)); }},
  };
  int n = 0;
  for (const second_disk &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.path("second" + std::to_string(n++));
    c.make(path);
    const run_result r = run_zantype({"--unit", "D", "--log", log(), hd0(), path}, "\r", dir);
    EXPECT_TRUE(same_bytes("output", r.out, want.bytes()));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(StartUp, UnrecognisedFirstDiskEndsWith255) {
  for (const auto &marker : std::vector<std::pair<uint8_t, uint8_t>>{{0x55, 0xAA}, {0, 0}}) {
    SCOPED_TRACE(int(marker.first));
    write_disks(boot_sector(marker.first, marker.second), second_four_disk());
    const run_result r = run("\r");
    expected::screen want;
    want.start_up();
    want.put_text(2, 0, "Unbekannter Festplattentyp !", 12);
    EXPECT_TRUE(same_bytes("output", r.out, want.bytes()));
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_TRUE(image_is(hd0(), boot_sector(marker.first, marker.second)));
  }
}

// A first disk whose sector cannot be read: the device-error text and the
// extended error of the failed read.
TEST_F(StartUp, UnreadableFirstDiskShowsTheDeviceError) {
  struct unreadable {
    const char *what;
    std::function<void(const std::string &)> make;
    const char *text;
    int code, error_class, action;
  };
  const std::vector<unreadable> cases = {
      {"missing", [](const std::string &) {}, "Geraet ist nicht bereit", 21, 8, 7},
      {"directory", [](const std::string &p) { mkdir(p.c_str(), 0755); },
       "Unbekannter Datentraegertyp", 26, 9, 4},
      {"511 bytes", [](const std::string &p) { std::ofstream(p) << std::string(511, 'x'); },
       "Sektor nicht gefunden", 27, 11, 4},
      {"empty", [](const std::string &p) { std::ofstream{p}; }, "Sektor nicht gefunden", 27, 11, 4},
  };
  int n = 0;
  for (const unreadable &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.path("first" + std::to_string(n++));
    c.make(path);
    const run_result r = run_zantype({"--unit", "D", path}, "\r", dir);
    expected::screen want;
    want.start_up();
    want.device_error(c.text, c.code, c.error_class, c.action, 2);
    EXPECT_TRUE(same_bytes("output", r.out, want.bytes()));
    EXPECT_EQ(r.exit_code, 255);
  }
}

TEST_F(StartUp, ProbeAnswersAtTheUnitLetter) {
  // Partition 2 turned into write/read is the first of its kind: its unit is
  // the drive of the letter the probe found.
  for (const char letter : {'A', 'D', 'F', 'Z'}) {
    SCOPED_TRACE(letter);
    write_disks(four_disk(), second_four_disk());
    const run_result r =
        run_zantype({"--unit", std::string(1, letter), "--log", log(), hd0(), hd1()}, "2W\r", dir);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find(std::string(" R-O    ") + letter + ":"), std::string::npos);
    EXPECT_EQ(logged_events(log(), {r.pid}),
              "unit " + std::to_string(letter - 'A' + 1) + " 1\nwrite 0x80 ok\nwrite 0x81 ok\n");
    std::remove(log().c_str());
  }
}

// The screen of a move of the ZAN partition to partition 2 on 4+4 disks,
// the previous one answered with `old_type_key`, then leaving.
expected::screen move_screen(const boot_sector &first_before, const boot_sector &first_after,
                             const boot_sector &second, char old_type_key) {
  expected::screen want = start_screen({first_before, second});
  want.key_answer('2');
  want.new_type_prompt(8, true);
  want.key_answer('D');
  want.previous_type_prompt(8);
  want.key_answer(old_type_key);
  want.listing(expected::partitions({first_after, second}), 'D');
  want.selection_prompt(8);
  want.return_answer();
  return want;
}

// The screen of selecting partition `key` of the second disk, answering W
// (no third prompt) and leaving; the listing redrawn with `second_after`.
expected::screen write_read_screen(const boot_sector &second, const boot_sector &second_after,
                                   char key) {
  expected::screen want = start_screen({four_disk(), second});
  want.key_answer(key);
  want.new_type_prompt(8, false);
  want.key_answer('W');
  want.listing(expected::partitions({four_disk(), second_after}), 'D');
  want.selection_prompt(8);
  want.return_answer();
  return want;
}

using Walkthrough = editor_run;

TEST_F(Walkthrough, ReadOnlyPartitionBecomesWriteRead) {
  write_disks(four_disk(), second_four_disk());
  const run_result r = run("6W\r");

  boot_sector second_after = second_four_disk();
  second_after.set(2, {0x00, 0x51, 99});
  expected::screen want = write_read_screen(second_four_disk(), second_after, '6');
  EXPECT_TRUE(same_bytes("output", r.out, want.bytes()));
  EXPECT_EQ(r.exit_code, 0);
  // Partitions 2 and 6 are the two units: drive D + 1.
  EXPECT_EQ(logged_events(log(), {r.pid}), "unit 5 1\nwrite 0x80 ok\nwrite 0x81 ok\n");
  EXPECT_TRUE(image_is(hd0(), four_disk()));
  EXPECT_TRUE(image_is(hd1(), second_after));
}

TEST_F(Walkthrough, ZanMoveIsWrittenOnLeavingThenRestarts) {
  for (const auto &old_type : std::vector<std::pair<char, uint8_t>>{{'W', 0x51}, {'r', 0x50}}) {
    SCOPED_TRACE(old_type.first);
    write_disks(four_disk(), second_four_disk());
    std::remove(log().c_str());
    const run_result r = run(std::string("2D") + old_type.first + "\r");

    boot_sector first_after = four_disk();
    first_after.set(1, {0x00, old_type.second, zan_active.sectors});
    first_after.set(2, {0x80, 0x04, read_only.sectors});
    expected::screen want =
        move_screen(four_disk(), first_after, second_four_disk(), old_type.first);
    EXPECT_TRUE(same_bytes("output", r.out, want.bytes()));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(logged_events(log(), {r.pid}), "write 0x80 ok\nwrite 0x81 ok\nrestart\n");
    // Standard error is no terminal: no word of the restart.
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(image_is(hd0(), first_after));
    EXPECT_TRUE(image_is(hd1(), second_four_disk()));
  }
}

// The previous ZAN partition is one of partitions 1 to 4: an active entry
// on the second disk, listed after them, stays as it is.
TEST_F(Walkthrough, MoveLeavesTheSecondDisksActiveEntryAlone) {
  boot_sector second = boot_sector::four_entries();
  second.set(1, {0x80, 0x04, 1000}).set(2, {0x00, 0x51, 2000});
  write_disks(four_disk(), second);
  const run_result r = run("2DR\r");

  boot_sector first_after = four_disk();
  first_after.set(1, {0x00, 0x50, zan_active.sectors});
  first_after.set(2, {0x80, 0x04, read_only.sectors});
  expected::screen want = move_screen(four_disk(), first_after, second, 'R');
  EXPECT_TRUE(same_bytes("output", r.out, want.bytes()));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(logged_events(log(), {r.pid}), "write 0x80 ok\nwrite 0x81 ok\nrestart\n");
  EXPECT_TRUE(image_is(hd0(), first_after));
  EXPECT_TRUE(image_is(hd1(), second));
}

// The second disk's own active entry is no ZAN partition of the machine:
// turned write/read, it names no successor, changes nothing on disk 0x80
// and restarts nothing.
TEST_F(Walkthrough, SecondDisksActiveEntryTurnsWriteReadAlone) {
  boot_sector second = boot_sector::four_entries();
  second.set(1, {0x80, 0x01, 1000}).set(2, {0x00, 0x50, 2000});
  write_disks(four_disk(), second);
  const run_result r = run("5W\r");

  boot_sector second_after = second;
  second_after.set(1, {0x00, 0x51, 1000});
  expected::screen want = write_read_screen(second, second_after, '5');
  EXPECT_TRUE(same_bytes("output", r.out, want.bytes()));
  EXPECT_EQ(r.exit_code, 0);
  // Partitions 2 and 5 are the two units: drive D + 1.
  EXPECT_EQ(logged_events(log(), {r.pid}), "unit 5 1\nwrite 0x80 ok\nwrite 0x81 ok\n");
  EXPECT_TRUE(image_is(hd0(), four_disk()));
  EXPECT_TRUE(image_is(hd1(), second_after));
}

using EndOfInput = editor_run;

// Input that ends before the operator leaves: exit status 1, nothing more
// on the screen, and a pending move is not written.
TEST_F(EndOfInput, EndsWithStatusOneAndWritesNothing) {
  struct ending {
    const char *keys;
    std::function<void(expected::screen &)> shown_after_start;
    std::string err; // what standard error says was dropped
    boot_sector first = four_disk();
  };
  boot_sector moved = four_disk();
  moved.set(1, {0x00, 0x51, zan_active.sectors});
  moved.set(2, {0x80, 0x04, read_only.sectors});
  // Entries 2 and 3 active, as other programs leave them: the move to 1
  // demotes 3 and clears 2, and is told as the move to 1.
  boot_sector two_active = four_disk();
  two_active.set(1, {0x00, 0x04, zan_active.sectors});
  two_active.set(2, {0x80, 0x50, read_only.sectors});
  two_active.set(3, {0x80, 0x01, foreign.sectors});
  boot_sector moved_to_1 = two_active;
  moved_to_1.set(1, {0x80, 0x01, zan_active.sectors});
  moved_to_1.set(2, read_only);
  moved_to_1.set(3, {0x00, 0x51, foreign.sectors});
  const std::vector<ending> cases = {
      {"", [](expected::screen &) {}, ""},
      {"6",
       [](expected::screen &s) {
         s.key_answer('6');
         s.new_type_prompt(8, false);
       },
       ""},
      {"2DW",
       [&](expected::screen &s) {
         s.key_answer('2');
         s.new_type_prompt(8, true);
         s.key_answer('D');
         s.previous_type_prompt(8);
         s.key_answer('W');
         s.listing(expected::partitions({moved, second_four_disk()}), 'D');
         s.selection_prompt(8);
       },
       "zantype: input ended before leaving: the ZAN move to partition 2 was dropped (not "
       "written at leaving, no restart)\n"},
      {"1DW",
       [&](expected::screen &s) {
         s.key_answer('1');
         s.new_type_prompt(8, true);
         s.key_answer('D');
         s.previous_type_prompt(8);
         s.key_answer('W');
         s.listing(expected::partitions({moved_to_1, second_four_disk()}), 'D');
         s.selection_prompt(8);
       },
       "zantype: input ended before leaving: the ZAN move to partition 1 was dropped (not "
       "written at leaving, no restart)\n",
       two_active},
  };
  for (const ending &c : cases) {
    SCOPED_TRACE(c.keys);
    write_disks(c.first, second_four_disk());
    const run_result r = run(c.keys);
    expected::screen want = start_screen({c.first, second_four_disk()});
    c.shown_after_start(want);
    EXPECT_TRUE(same_bytes("output", r.out, want.bytes()));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(logged_events(log(), {r.pid}), "");
    EXPECT_TRUE(image_is(hd0(), c.first));
    EXPECT_TRUE(image_is(hd1(), second_four_disk()));
  }
}

} // namespace
} // namespace e2e
