// Disk faults in whole sessions: for each session, the Nth disk call fails,
// for N from 1 until the session runs through without meeting the fault,
// once alone and once with every later call failing as well. Each faulted
// run is held against the same session without faults: what the screen
// shows, the exit status, the images in memory and every byte that reaches
// the disks.
#include <string.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core/editor/editor_state.h"
#include "core/editor/screen_texts.h"
#include "core/partitions/partition_types.h"
#include "editor_fixture.h"

namespace {

using test::entry;
using test::entry_pos;
using test::make_sector;
using test::screen_model;
using test::sector;

using disk_pair = std::array<sector, 2>;

struct session_case {
  const char *name;
  sector first;
  bool has_second;
  sector second;
  char unit; // the unit driver's first letter
  std::string keys;
  // What the session leaves without faults: (disk, entry k of that disk,
  // boot indicator, type) for each entry it changes.
  struct change {
    int disk, k;
    uint8_t boot, type;
  };
  std::vector<change> changes;
};

void PrintTo(const session_case &c, std::ostream *os) { *os << c.name; }

// The extended-error registers every faulted run finds.
constexpr extended_error ext{21, 1, 4, 2};
// Screen model attribute flags of every message: blink and reverse.
constexpr int blink_reverse = 4 | 8;
const std::string ext_line = "ZAN error = 21, class = 1, action = 4, locus = 2";

struct outcome {
  sim::run_result result{};
  std::vector<sim::disk_call> calls;
  std::vector<disk_pair> at_call; // the disks as each call began
  disk_pair disks;
  std::array<uint8_t, 1024> images;
  std::vector<sim::mode_switch> switches;
  int restarts = 0;
  int extended_error_calls = 0;
  int guard_misuses = 0;
  int partitions = 0;
  std::string console;

  // The disks as call i (1-based) left them.
  const disk_pair &after_call(size_t i) const { return i < calls.size() ? at_call[i] : disks; }
  screen_model screen() const {
    screen_model s;
    s.feed(console);
    return s;
  }
};

sector disk_now(int d) {
  sector s;
  memcpy(s.data(), sim::current().disks[d].sector, 512);
  return s;
}

// One run of the session; `fails` says which calls fail with `status`.
outcome run_session(const session_case &c, bool with_second,
                    const std::function<bool(uint32_t)> &fails, disk_status status) {
  sim::reset();
  sim::machine &m = sim::current();
  m.disks[0].present = true;
  memcpy(m.disks[0].sector, c.first.data(), 512);
  if (c.has_second && with_second) {
    m.disks[1].present = true;
    memcpy(m.disks[1].sector, c.second.data(), 512);
  }
  int drive = c.unit - 'A' + 1;
  m.units[drive].answers = true;
  m.units[drive].reply[0] = static_cast<uint8_t>(c.unit);
  m.ext_error = ext;
  for (char k : c.keys)
    m.keys.push_back(static_cast<uint8_t>(k));

  outcome o;
  m.fault = [&](uint32_t index, uint8_t, uint8_t, disk_status &fault) {
    o.at_call.push_back(disk_pair{disk_now(0), disk_now(1)});
    if (!fails(index))
      return false;
    fault = status;
    return true;
  };
  o.result = sim::run();
  o.calls = m.disk_calls;
  o.guard_misuses = m.guard_misuses + (m.guard_on ? 1 : 0);
  o.disks = disk_pair{disk_now(0), disk_now(1)};
  memcpy(o.images.data(), editor.partitions.boot_sectors, sizeof editor.partitions.boot_sectors);
  o.switches = m.mode_switches;
  o.restarts = m.restarts;
  o.extended_error_calls = m.extended_error_calls;
  o.partitions = editor.partitions.part_count;
  o.console = m.console;
  m.fault = nullptr;
  return o;
}

const std::function<bool(uint32_t)> no_fault = [](uint32_t) { return false; };

// `text` written over `row` from column `at`.
std::string overlay(std::string row, const std::string &text, size_t at) {
  if (row.size() < at + text.size())
    row.resize(at + text.size(), ' ');
  row.replace(at, text.size(), text);
  return row;
}

// Offsets of a sector that a change may touch: boot indicator and type of
// each entry of the sector's layout.
std::vector<bool> changeable_bytes(const sector &s) {
  std::vector<bool> allowed(512, false);
  for (int k = 1; k <= images::marked_entries(s.data()); ++k) {
    allowed[entry_pos(k)] = true;
    allowed[entry_pos(k) + 4] = true;
  }
  return allowed;
}

bool same_calls(const outcome &a, const outcome &b) {
  if (a.calls.size() != b.calls.size())
    return false;
  for (size_t i = 0; i < a.calls.size(); ++i)
    if (a.calls[i].op != b.calls[i].op || a.calls[i].drive != b.calls[i].drive)
      return false;
  return true;
}

bool same_switches(const outcome &a, const outcome &b) {
  if (a.switches.size() != b.switches.size())
    return false;
  for (size_t i = 0; i < a.switches.size(); ++i)
    if (a.switches[i].drive != b.switches[i].drive || a.switches[i].mode != b.switches[i].mode)
      return false;
  return true;
}

std::vector<session_case> sessions() {
  using e = entry;
  // Two 4-entry disks: two unit changes, one on each disk, a ZAN partition
  // turned read-only, then a ZAN move, then leaving.
  session_case eight{
      "two_four_entry_disks",
      make_sector(4, {e{0x80, 0x04, 100000}, e{0, 0x50, 9700}, e{0, 0x51, 9700}, e{0, 0x01, 8000}}),
      true,
      make_sector(4, {e{0, 0x05, 500}, e{0, 0x51, 700}, e{0, 0x96, 900}, e{0, 0x50, 1100}}),
      'D',
      "2W6R4R3DR\r",
      {{0, 1, 0x00, 0x50},
       {0, 2, 0x00, 0x51},
       {0, 3, 0x80, 0x04},
       {0, 4, 0x00, 0x50},
       {1, 2, 0x00, 0x50}}};
  // One 16-entry disk, numeric selection: the active partition turned
  // write/read (a new ZAN partition is named), two more changes, leaving.
  std::vector<e> sixteen(16, e{0, 0x00, 300});
  sixteen[0] = e{0x80, 0x01, 20000};
  sixteen[1] = e{0, 0x50, 3000};
  sixteen[2] = e{0, 0x51, 3000};
  sixteen[11] = e{0, 0x51, 4000};
  session_case one_disk{
      "one_sixteen_entry_disk",
      make_sector(16, sixteen),
      false,
      {},
      'E',
      "1\rW312\rR2\rW\r",
      {{0, 1, 0x00, 0x51}, {0, 2, 0x00, 0x51}, {0, 3, 0x80, 0x01}, {0, 12, 0x00, 0x50}}};
  // A 4-entry and a 16-entry disk (20 partitions, two listing columns): a
  // change on the first disk, one far down the second, a move, leaving.
  std::vector<e> second(16, e{0, 0x00, 300});
  second[0] = e{0, 0x05, 3000};
  second[4] = e{0, 0x51, 5000};
  session_case twenty{
      "four_and_sixteen_entry_disks",
      make_sector(4, {e{0x80, 0x04, 90000}, e{0, 0x50, 6000}, e{0, 0x51, 6000}}),
      true,
      make_sector(16, second),
      'D',
      "2\rW9\rR3\rDW\r",
      {{0, 1, 0x00, 0x51}, {0, 2, 0x00, 0x51}, {0, 3, 0x80, 0x04}, {1, 5, 0x00, 0x50}}};
  return {eight, one_disk, twenty};
}

struct status_case {
  disk_status status;
  const char *text; // row 2 after a failed call of disk 0x80
};
const status_case statuses[] = {
    {{0x0004, true}, "Datenfehler"},
    {{0x000A, false}, "Schreibfehler"},
    {{0x0400, true}, "Allgemeiner Fehler"}, // beyond the table of texts
};

class DiskFaults : public ::testing::TestWithParam<session_case> {};

// The session without faults does what it is meant to: the changes reach the
// disks, the move restarts the machine, and the unit driver heard of them.
TEST_P(DiskFaults, SessionWithoutFaults) {
  const session_case &c = GetParam();
  outcome clean = run_session(c, true, no_fault, {});
  ASSERT_FALSE(clean.result.input_ended);
  EXPECT_EQ(clean.result.exit_status, 0);
  EXPECT_EQ(clean.restarts, 1);
  EXPECT_GE(clean.switches.size(), 2u);
  for (int d = 0; d < 2; ++d) {
    sector want = d == 0 ? c.first : c.second;
    for (const auto &ch : c.changes)
      if (ch.disk == d) {
        want[entry_pos(ch.k)] = ch.boot;
        want[entry_pos(ch.k) + 4] = ch.type;
      }
    if (d == 1 && !c.has_second)
      continue;
    EXPECT_EQ(clean.disks[d], want) << "disk " << d;
  }
}

TEST_P(DiskFaults, EveryCallFailingInTurn) {
  const session_case &c = GetParam();
  const outcome clean = run_session(c, true, no_fault, {});
  // A failed read of disk 0x81 must look like a machine without it.
  const outcome alone = run_session(c, false, no_fault, {});
  const sector originals[2] = {c.first, c.second};

  for (const status_case &sc : statuses) {
    for (bool later_too : {false, true}) {
      bool ran_clean = false;
      for (uint32_t n = 1; !ran_clean; ++n) {
        ASSERT_LE(n, 64u) << "the session never ran through";
        SCOPED_TRACE(::testing::Message()
                     << "call " << n << (later_too ? " and later" : "") << " failing with ax "
                     << sc.status.ax << " carry " << sc.status.carry);
        auto fails = [&](uint32_t i) { return i == n || (later_too && i > n); };
        outcome f = run_session(c, true, fails, sc.status);
        screen_model fs = f.screen();

        if (n > f.calls.size()) {
          // The fault was never met: the session is the clean one.
          ran_clean = true;
          EXPECT_TRUE(same_calls(f, clean));
          EXPECT_EQ(f.console, clean.console);
          EXPECT_EQ(f.disks, clean.disks);
          continue;
        }

        if (n == 1) {
          // The first disk unreadable: the reason, exit status 255, nothing
          // else on the screen, nothing written.
          EXPECT_FALSE(f.result.input_ended);
          EXPECT_EQ(f.result.exit_status, 255);
          EXPECT_EQ(f.calls.size(), 1u);
          EXPECT_EQ(f.disks[0], originals[0]);
          EXPECT_EQ(f.restarts, 0);
          EXPECT_TRUE(f.switches.empty());
          EXPECT_EQ(fs.row(0), "Aendern des Partition-Typs");
          EXPECT_EQ(fs.row(2), sc.text);
          EXPECT_EQ(fs.attributes(2, 0), blink_reverse);
          EXPECT_EQ(fs.row(4), sc.status.carry ? ext_line : "");
          for (int r = 0; r < screen_model::rows; ++r) {
            if (r != 0 && r != 2 && r != 4) {
              EXPECT_EQ(fs.row(r), "") << "row " << r;
            }
          }
          EXPECT_EQ(f.extended_error_calls, sc.status.carry ? 1 : 0);
          continue;
        }

        const outcome &ref = n == 2 ? alone : clean;
        screen_model rs = ref.screen();

        // The dialogue goes on as without the fault.
        EXPECT_EQ(f.result.input_ended, ref.result.input_ended);
        ASSERT_TRUE(same_calls(f, ref));
        EXPECT_TRUE(same_switches(f, ref));
        // Every change stays in the images, failed writes or not.
        EXPECT_EQ(f.images, ref.images);

        // Failed writes of either disk are shown, and so is a failed read of
        // disk 0x80 (never met here: that ends the start).
        std::vector<size_t> failed_shown;
        bool last_write_failed[2] = {false, false};
        size_t writes_per_write_back = 1;
        for (size_t i = 1; i <= f.calls.size(); ++i) {
          const sim::disk_call &call = f.calls[i - 1];
          disk_status want = fails(static_cast<uint32_t>(i)) ? sc.status : ref.calls[i - 1].result;
          EXPECT_EQ(call.result.ax, want.ax) << "call " << i;
          EXPECT_EQ(call.result.carry, want.carry) << "call " << i;
          if (call.op == op_write) {
            last_write_failed[call.drive & 1] = call.result.ax != 0;
            EXPECT_TRUE(call.guarded) << "write " << i << " outside the write-back's guard";
            if (call.drive == second_disk)
              writes_per_write_back = 2;
          }
          if ((call.drive == first_disk || call.op == op_write) && call.result.ax != 0)
            failed_shown.push_back(i);
        }
        EXPECT_EQ(f.guard_misuses, 0);
        // The calls of the last write-back: on leaving, a restart follows it
        // only when all of them succeeded.
        const size_t last_write_back = f.calls.size() + 1 - writes_per_write_back;
        bool leaving_write_failed = false;
        for (size_t i = last_write_back; i <= f.calls.size(); ++i)
          leaving_write_failed = leaving_write_failed || f.calls[i - 1].result.ax != 0;
        EXPECT_EQ(f.restarts, leaving_write_failed ? 0 : ref.restarts);
        if (!ref.result.input_ended) {
          // 3: a disk does not hold what the screen shows.
          EXPECT_EQ(f.result.exit_status,
                    last_write_failed[0] || last_write_failed[1] ? 3 : ref.result.exit_status);
        }

        // Each write that succeeds takes out the image as the run without
        // faults had it then, with the changes an earlier failed write missed;
        // the disk keeps what its last successful write left.
        for (int d = 0; d < 2; ++d) {
          sector want = originals[d];
          for (size_t i = 1; i <= f.calls.size(); ++i) {
            const sim::disk_call &call = f.calls[i - 1];
            if (call.op != op_write || (call.drive & 1) != d || call.result.ax != 0)
              continue;
            want = ref.after_call(i)[d];
            EXPECT_EQ(f.after_call(i)[d], want) << "write " << i << " of disk " << d;
          }
          if (d == 1 && !c.has_second)
            continue;
          EXPECT_EQ(f.disks[d], want) << "disk " << d;
          // Nothing but boot indicators and types differs from the clean run.
          std::vector<bool> allowed = changeable_bytes(originals[d]);
          for (int at : test::differing_offsets(f.disks[d], clean.disks[d]))
            EXPECT_TRUE(allowed[at]) << "disk " << d << " offset " << at;
        }

        // The screen: rows 2 and 4 carry what the failed calls showed; every
        // other row is the clean run's.
        for (int r = 0; r < screen_model::rows; ++r) {
          if (r != 2 && r != 4) {
            EXPECT_EQ(fs.row(r), rs.row(r)) << "row " << r;
          }
        }
        if (failed_shown.empty()) {
          EXPECT_EQ(fs.row(2), rs.row(2));
          EXPECT_EQ(fs.row(4), rs.row(4));
          EXPECT_EQ(f.extended_error_calls, 0);
          continue;
        }
        std::string text = sc.text;
        EXPECT_EQ(fs.row(2), overlay(rs.row(2), text, 0));
        for (size_t col = 0; col < text.size(); ++col)
          EXPECT_EQ(fs.attributes(2, static_cast<int>(col)), blink_reverse) << "row 2 col " << col;
        if (!sc.status.carry) {
          EXPECT_EQ(fs.row(4), rs.row(4));
          EXPECT_EQ(f.extended_error_calls, 0);
          continue;
        }
        EXPECT_EQ(f.extended_error_calls, static_cast<int>(failed_shown.size()));
        // Partition 2's row (a full row of 34 characters) and, with two
        // columns, partition 18's are drawn again over the line after every
        // change but the last write-back, on leaving.
        size_t column = f.partitions <= 16 ? 18 : 3;
        std::string row4 = overlay(rs.row(4), ext_line, 0);
        bool redrawn = failed_shown.back() < last_write_back;
        if (redrawn) {
          row4 = overlay(row4, rs.row(4).substr(column, 34), column);
          if (f.partitions >= 18)
            row4 = overlay(row4, rs.row(4).substr(43), 43);
        }
        EXPECT_EQ(fs.row(4), row4);
        for (size_t col = 0; col < column; ++col)
          EXPECT_EQ(fs.attributes(4, static_cast<int>(col)), blink_reverse) << "row 4 col " << col;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, DiskFaults, ::testing::ValuesIn(sessions()),
                         [](const ::testing::TestParamInfo<session_case> &info) {
                           return std::string(info.param.name);
                         });

} // namespace
