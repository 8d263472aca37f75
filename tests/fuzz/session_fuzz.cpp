// libFuzzer target: one whole editor session on the sim machine per input,
// then the checks that must hold for every session, whatever the sectors,
// the unit driver, the disk faults and the keys were. A violated check
// aborts with the reason.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "boot_sector_image.h"
#include "change_steps.h"
#include "core/editor/editor_state.h"
#include "core/editor/screen_texts.h"
#include "core/partitions/partition_types.h"
#include "platform/sim/sim_machine.h"
#include "screen_model.h"
#include "session_input.h"

namespace {

[[noreturn]] void violated(const char *what, int detail = -1) {
  fprintf(stderr, "session check violated: %s (%d)\n", what, detail);
  abort();
}

void check(bool ok, const char *what, int detail = -1) {
  if (!ok)
    violated(what, detail);
}

int entry_pos(int k) { return static_cast<int>(images::entry_offset(k)); }

bool is_letter(uint8_t key, char upper) {
  uint8_t k = key & 0x7F;
  return k == upper || k == upper + ('a' - 'A');
}

// A sector as it ends up, against the one it started as: only the boot
// indicator and type byte of listed entries may differ, and an entry that
// differs holds one of the two pairs the dialogue writes, or among 1-4 of
// the first disk its own type with the boot indicator a move cleared.
void check_sector(const uint8_t *now, const uint8_t *before, int listed, bool first_disk) {
  bool allowed[512] = {};
  for (int k = 1; k <= listed; ++k) {
    allowed[entry_pos(k)] = true;
    allowed[entry_pos(k) + 4] = true;
  }
  for (int i = 0; i < 512; ++i)
    check(now[i] == before[i] || allowed[i], "a byte outside boot indicator and type changed", i);
  for (int k = 1; k <= listed; ++k) {
    const uint8_t *e = now + entry_pos(k);
    const uint8_t *o = before + entry_pos(k);
    if (e[0] == o[0] && e[4] == o[4])
      continue;
    bool unit_pair = e[0] == boot_inactive && is_unit_type(e[4]);
    bool zan_pair = e[0] == boot_active && is_zan_type(e[4]);
    bool cleared = first_disk && k <= 4 && e[0] == boot_inactive && e[4] == o[4];
    check(unit_pair || zan_pair || cleared,
          "a changed entry holds a pair the dialogue never writes", k);
    // Only partitions 1-4 of the first disk can become the ZAN partition.
    check(unit_pair || (first_disk && k <= 4), "a ZAN partition beyond partition 4", k);
  }
}

int active_among_first_four(const uint8_t *sector) {
  int n = 0;
  for (int k = 1; k <= 4; ++k)
    n += sector[entry_pos(k)] != 0;
  return n;
}

// Nonzero boot indicators of the listed partitions beyond 4, on either disk.
int active_beyond_four(const uint8_t (*sectors)[512], int listed) {
  int n = 0;
  int first = editor.partitions.first_disk_count;
  for (int p = 5; p <= listed; ++p) {
    int disk = p > first ? 1 : 0;
    int k = p > first ? p - first : p;
    n += sectors[disk][entry_pos(k)] != 0;
  }
  return n;
}

bool has_zan_active(const uint8_t *sector) {
  for (int k = 1; k <= 4; ++k)
    if (sector[entry_pos(k)] == boot_active && is_zan_type(sector[entry_pos(k) + 4]))
      return true;
  return false;
}

// Screen model attributes of every message: blink and reverse.
constexpr int message_attributes = 4 | 8;

const char *error_text(uint16_t ax) {
  // A code beyond the table shows as the general failure.
  return device_error_texts[ax < device_error_count ? ax : general_failure];
}

std::string error_line(const extended_error &e) {
  char text[80];
  snprintf(text, sizeof text, "ZAN error = %d, class = %d, action = %d, locus = %d",
           static_cast<int16_t>(e.code), static_cast<int8_t>(e.error_class),
           static_cast<int8_t>(e.action), static_cast<int8_t>(e.locus));
  std::string line = text;
  if (line.size() > 49) // what line_buffer holds
    line.resize(49);
  line.erase(line.find_last_not_of(' ') + 1); // as a screen row reads
  return line;
}

std::string overlay(std::string row, const std::string &text, size_t at) {
  if (row.size() < at + text.size())
    row.resize(at + text.size(), ' ');
  row.replace(at, text.size(), text);
  return row;
}

// Row 2 holds the header with the texts of the failed writes and of the
// failed calls of disk 0x80 written over it in turn; row 4 left of the
// listing holds the extended-error line when one of them set the carry flag.
// A failed read of disk 0x81 shows nothing.
void check_error_rows(const test::screen_model &screen, const std::vector<sim::disk_call> &calls,
                      const extended_error &ext) {
  const std::string header = "Partition  Status  Typ  Geraet  kByte";
  std::string row2 = editor.partitions.part_count <= 16
                         ? overlay("", header, 15)
                         : overlay(overlay("", header, 0), header, 40);
  bool carried = false;
  for (size_t i = 0; i < calls.size(); ++i) {
    if ((calls[i].drive != first_disk && calls[i].op != op_write) || calls[i].result.ax == 0)
      continue;
    std::string text = error_text(calls[i].result.ax);
    row2 = overlay(row2, text, 0);
    for (size_t c = 0; c < text.size(); ++c)
      check(screen.attributes(2, static_cast<int>(c)) == message_attributes, "row 2 attributes",
            static_cast<int>(c));
    carried |= calls[i].result.carry;
  }
  check(screen.row(2) == row2, "row 2");
  size_t column = editor.partitions.part_count <= 16 ? 18 : 3;
  std::string left = screen.row(4).substr(0, column);
  std::string want = carried ? error_line(ext).substr(0, column) : "";
  left.erase(left.find_last_not_of(' ') + 1);
  want.erase(want.find_last_not_of(' ') + 1);
  check(left == want, "row 4 left of the listing");
}

void check_session(const fuzz::session &s, const sim::run_result &r) {
  const sim::machine &m = sim::current();
  const auto &calls = m.disk_calls;

  // Console: 7-bit only, and what it was sent parses as screen output. A
  // typed escape key is echoed as it is, so then the stream need not parse.
  check(!m.wrote_0xff, "0xFF reached console_out");
  for (char c : m.console)
    check(static_cast<uint8_t>(c) < 0x80, "console byte above 0x7F", static_cast<uint8_t>(c));
  size_t used = s.keys.size() - m.keys.size();
  bool typed_escape = false;
  for (size_t i = 0; i < used; ++i)
    typed_escape |= (s.keys[i] & 0x7F) == 0x1B;
  std::optional<test::screen_model> screen;
  if (!typed_escape) {
    try {
      screen.emplace();
      screen->feed(m.console);
    } catch (const std::exception &e) {
      violated(e.what());
    }
  }

  check(!calls.empty() && calls[0].op == op_read && calls[0].drive == first_disk,
        "the first disk call is not the read of disk 0x80");
  bool first_ok = calls[0].result.ax == 0 && images::marked_entries(s.sectors[0]) != 0;
  if (!first_ok) {
    check(!r.input_ended && r.exit_status == 255, "failed start without exit status 255",
          r.exit_status);
    check(calls.size() == 1, "disk calls after a failed start", static_cast<int>(calls.size()));
    check(memcmp(m.disks[0].sector, s.sectors[0], 512) == 0, "disk 0x80 changed");
    check(memcmp(m.disks[1].sector, s.sectors[1], 512) == 0, "disk 0x81 changed");
    check(m.probes.empty() && m.mode_switches.empty() && m.restarts == 0,
          "the editor went on after a failed start");
    if (screen) {
      const disk_status &st = calls[0].result;
      check(screen->row(2) == (st.ax != 0 ? error_text(st.ax) : "Unbekannter Festplattentyp !"),
            "row 2 after a failed start");
      check(screen->attributes(2, 0) == message_attributes, "row 2 attributes");
      check(screen->row(4) == (st.ax != 0 && st.carry ? error_line(m.ext_error) : ""),
            "row 4 after a failed start");
    }
    return;
  }
  // 3 exactly when a listed disk's latest write failed.
  bool last_write_failed[2] = {false, false};
  for (const sim::disk_call &call : calls)
    if (call.op == op_write)
      last_write_failed[call.drive & 1] = call.result.ax != 0;
  const int normal_status = last_write_failed[0] || last_write_failed[1] ? 3 : 0;
  check(r.input_ended || r.exit_status == normal_status, "normal end with the wrong status",
        r.exit_status);
  for (const sim::disk_call &call : calls)
    check(call.op != op_write || call.guarded, "a write outside the write-back's guard");
  check(m.guard_misuses == 0 && (r.input_ended || !m.guard_on), "guard opened twice or left open");
  check(calls.size() >= 2 && calls[1].op == op_read && calls[1].drive == second_disk,
        "the second disk call is not the read of disk 0x81");
  bool second_ok =
      s.present[1] && calls[1].result.ax == 0 && images::marked_entries(s.sectors[1]) != 0;
  int first_entries = images::marked_entries(s.sectors[0]);
  int second_entries = second_ok ? images::marked_entries(s.sectors[1]) : 0;
  check(editor.partitions.disks_read == 1 + second_ok, "editor.partitions.disks_read",
        editor.partitions.disks_read);
  check(editor.partitions.part_count == first_entries + second_entries,
        "editor.partitions.part_count", editor.partitions.part_count);

  // Every later call is a write-back: disk 0x80, then 0x81 when it was read.
  int write_backs = 0;
  bool wrote[2] = {false, false};
  for (size_t i = 2; i < calls.size(); ++i) {
    check(calls[i].op == op_write, "a read after start-up", static_cast<int>(i));
    bool expect_second = second_ok && calls[i - 1].drive == first_disk && i > 2;
    check(calls[i].drive == (expect_second ? second_disk : first_disk),
          "write-back order or a disk that was not read and recognised", static_cast<int>(i));
    if (calls[i].drive == first_disk)
      ++write_backs;
    if (calls[i].result.ax == 0)
      wrote[calls[i].drive & 1] = true;
  }
  if (second_ok && calls.size() > 2)
    check(calls.back().drive == second_disk, "a write-back without disk 0x81");

  if (screen)
    check_error_rows(*screen, calls, m.ext_error);

  // Extended error: asked once per shown failure with carry.
  int carried = 0;
  for (const auto &c : calls)
    carried += (c.drive == first_disk || c.op == op_write) && c.result.ax != 0 && c.result.carry;
  check(m.extended_error_calls == carried, "extended error calls", m.extended_error_calls);

  const uint8_t(*images)[512] =
      reinterpret_cast<const uint8_t(*)[512]>(editor.partitions.boot_sectors);

  // Images in memory and on the disks.
  check_sector(editor.partitions.boot_sectors, s.sectors[0], first_entries, true);
  check_sector(m.disks[0].sector, s.sectors[0], first_entries, true);
  if (second_ok) {
    check_sector(editor.partitions.boot_sectors + 512, s.sectors[1], second_entries, false);
    check_sector(m.disks[1].sector, s.sectors[1], second_entries, false);
  }
  for (int d = 0; d < 2; ++d)
    if (!wrote[d])
      check(memcmp(m.disks[d].sector, s.sectors[d], 512) == 0, "an unwritten disk changed", d);

  // A move gains an active partition only when none of 1-4 was active: it
  // then has no previous ZAN partition to demote. Every other change hands
  // the boot indicator on or clears it.
  int before = active_among_first_four(s.sectors[0]) +
               active_beyond_four(s.sectors, editor.partitions.part_count);
  int after = active_among_first_four(editor.partitions.boot_sectors) +
              active_beyond_four(images, editor.partitions.part_count);
  int gain = active_among_first_four(s.sectors[0]) == 0 ? 1 : 0;
  check(after <= before + gain, "more active partitions than before", after);
  // After a move partitions 1-4 of disk 0x80 hold one active entry, the new
  // ZAN partition, however many they held: a PC's boot code refuses a table
  // with several. Without a move no change there adds one.
  int first_four_before = active_among_first_four(s.sectors[0]);
  int first_four_limit = editor.restart_pending ? 1 : first_four_before;
  check(active_among_first_four(editor.partitions.boot_sectors) <= first_four_limit,
        "more active partitions among 1-4 than a move leaves or than before",
        active_among_first_four(editor.partitions.boot_sectors));
  // The disk holds what it started as or what a write left: a write of the
  // images after the move has the one entry.
  int disk_limit = memcmp(m.disks[0].sector, editor.partitions.boot_sectors, 512) == 0
                       ? first_four_limit
                       : (first_four_before > 1 ? first_four_before : 1);
  check(active_among_first_four(m.disks[0].sector) <= disk_limit,
        "more active partitions among 1-4 on disk 0x80 than a move leaves or than before",
        active_among_first_four(m.disks[0].sector));
  bool had_active = false;
  for (int k = 1; k <= 4; ++k)
    had_active |= s.sectors[0][entry_pos(k)] == boot_active;
  if (had_active) {
    bool still = false;
    for (int k = 1; k <= 4; ++k)
      still |= editor.partitions.boot_sectors[entry_pos(k)] == boot_active;
    check(still, "no partition among 1-4 active any more");
  }

  // Writes and restarts follow only from answers that change something.
  bool unit_answer = false, move_answer = false;
  for (size_t i = 0; i < used; ++i) {
    unit_answer |= is_letter(s.keys[i], 'R') || is_letter(s.keys[i], 'W');
    uint8_t k = s.keys[i] & 0x7F;
    move_answer |= is_letter(s.keys[i], 'D') || (k >= '1' && k <= '4');
  }
  bool asked_type = m.console.find("Neuer Partition-Typ (") != std::string::npos;
  if (write_backs > 0)
    check(asked_type && (unit_answer || editor.restart_pending), "a write without a change");
  check(m.restarts <= 1, "more than one restart", m.restarts);
  // A restart follows the leaving write-back only when all of it succeeded.
  if (m.restarts == 0 && !r.input_ended && editor.restart_pending)
    check(normal_status == 3, "left with a move pending, written, but no restart");
  if (m.restarts == 1) {
    check(normal_status == 0, "restart after a failed leaving write");
    check(!r.input_ended && editor.restart_pending && asked_type && move_answer,
          "restart without a move");
    check(calls.size() > 2, "restart without writing");
    check(has_zan_active(editor.partitions.boot_sectors),
          "restart without an active ZAN partition");
    // The write-back at leaving is the last thing that reached the disks.
    size_t last_first = calls.size() - (second_ok ? 2 : 1);
    check(calls[last_first].drive == first_disk, "restart without the final write-back");
    if (calls[last_first].result.ax == 0)
      check(memcmp(m.disks[0].sector, editor.partitions.boot_sectors, 512) == 0,
            "disk 0x80 misses the move");
    if (second_ok && calls.back().result.ax == 0)
      check(memcmp(m.disks[1].sector, editor.partitions.boot_sectors + 512, 512) == 0,
            "disk 0x81 misses a change");
  }

  // Unit driver: probed from A: on until the first answer with a zero second
  // byte; mode switches only to a drive of A: to Z: after an answer.
  bool answered = false;
  for (size_t i = 0; i < m.probes.size(); ++i) {
    check(m.probes[i] == i + 1, "probe order", m.probes[i]);
    const sim::unit_answer &u = m.units[m.probes[i]];
    answered |= u.answers;
    if (u.answers && u.reply[1] == 0)
      check(i + 1 == m.probes.size(), "probe went on after a unit answered");
  }
  check(m.probes.size() == 26 ||
            (m.units[m.probes.back()].answers && m.units[m.probes.back()].reply[1] == 0),
        "probe stopped early");
  check(m.mode_switches.size() <= static_cast<size_t>(write_backs), "mode switch without write");
  for (const auto &sw : m.mode_switches) {
    check(answered && editor.first_unit_letter != 0, "mode switch without a unit answer");
    check(sw.drive >= 1 && sw.drive <= 26, "mode switch drive", sw.drive);
    check(sw.count == 1 && (sw.mode == 0 || sw.mode == 1), "mode switch data", sw.mode);
  }
}

// With ZANTYPE_FUZZ_SHOW set, each session's end screen and disk calls go to
// stderr: to see what a seed or a found input does.
void show_session(const sim::run_result &r) {
  const sim::machine &m = sim::current();
  try {
    test::screen_model screen;
    screen.feed(m.console);
    fprintf(stderr, "%s", screen.text().c_str());
  } catch (const std::exception &e) {
    fprintf(stderr, "console: %s\n", e.what());
  }
  for (const auto &c : m.disk_calls)
    fprintf(stderr, "disk call op %d drive %02X ax %04X carry %d\n", c.op, c.drive, c.result.ax,
            c.result.carry);
  for (const auto &sw : m.mode_switches)
    fprintf(stderr, "mode switch drive %d mode %d\n", sw.drive, sw.mode);
  fprintf(stderr, "input ended %d, exit %d, restarts %d\n", r.input_ended, r.exit_status,
          m.restarts);
}

fuzz::change_steps steps;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::session s = fuzz::load_session(data, size);
  steps = fuzz::change_steps{};
  sim::current().on_key = [] { steps.at_key(); };
  sim::run_result r = sim::run();
  // Leaving writes once when a move is pending, whether or not a restart follows.
  steps.at_end(!r.input_ended && editor.restart_pending);
  if (getenv("ZANTYPE_FUZZ_SHOW"))
    show_session(r);
  check_session(s, r);
  return 0;
}
