#include "change_steps.h"
#include "boot_sector_image.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/editor/editor_state.h"
#include "core/partitions/partition_types.h"
#include "platform/sim/sim_machine.h"

namespace fuzz {
namespace {

void check(bool ok, const char *what, int detail = -1) {
  if (ok)
    return;
  fprintf(stderr, "step check violated: %s (%d)\n", what, detail);
  abort();
}

// Offset of partition n's entry in the images, by the numbering over both
// disks.
int offset_of(int n) {
  int disk = n > editor.partitions.first_disk_count ? 1 : 0;
  int k = disk ? n - editor.partitions.first_disk_count : n;
  return 512 * disk + static_cast<int>(images::entry_offset(k));
}

uint32_t sectors_at(const uint8_t *images, int n) {
  const uint8_t *c = images + offset_of(n) + entry_sector_count;
  return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 |
         static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[3]) << 24;
}

bool is_letter(uint8_t key, char upper) { return key == upper || key == upper + ('a' - 'A'); }
bool unit_letter(uint8_t key) { return is_letter(key, 'R') || is_letter(key, 'W'); }
bool zan_digit(uint8_t key) { return key >= '1' && key <= '4'; }

} // namespace

void change_steps::snapshot() {
  memcpy(images_, editor.partitions.boot_sectors, sizeof images_);
  zan_type_ = editor.partitions.zan_type;
  calls_ = static_cast<unsigned>(sim::current().disk_calls.size());
  switches_ = static_cast<unsigned>(sim::current().mode_switches.size());
  const auto &keys = sim::current().keys;
  key_ = keys.empty() ? 0 : static_cast<uint8_t>(keys.front() & 0x7F);
}

void change_steps::at_key() {
  if (started_)
    check_step(false, false);
  snapshot();
  started_ = true;
}

void change_steps::at_end(bool restarted) {
  if (started_)
    check_step(true, restarted);
}

void change_steps::check_step(bool at_end, bool restarted) {
  const sim::machine &m = sim::current();
  auto boot_before = [&](int n) { return images_[offset_of(n) + entry_boot_indicator]; };
  auto boot_now = [&](int n) {
    return editor.partitions.boot_sectors[offset_of(n) + entry_boot_indicator];
  };
  // The active ZAN partition among 1-4, turned read-only or write/read, names
  // its successor; an active entry beyond 4 boots nothing and names none.
  auto hands_on = [&](int n) { return n <= 4 && boot_before(n) == boot_active; };

  // What changed in this step: at most one entry became the active ZAN
  // partition, at most one read-only or write/read (boot indicator 0): the
  // selected partition, or the previous ZAN partition of a move. The
  // previous ZAN partition of a move: the last of 1-4 other than the new one
  // that was active then.
  auto changed = [&](int n) {
    int at = offset_of(n);
    return editor.partitions.boot_sectors[at + entry_boot_indicator] !=
               images_[at + entry_boot_indicator] ||
           editor.partitions.boot_sectors[at + entry_type] != images_[at + entry_type];
  };
  int zan = 0;
  for (int n = 1; n <= editor.partitions.part_count; ++n) {
    int at = offset_of(n);
    if (changed(n) && boot_now(n) == boot_active &&
        is_zan_type(editor.partitions.boot_sectors[at + entry_type])) {
      check(zan == 0, "two ZAN partitions made in one answer", n);
      zan = n;
    }
  }
  int previous = 0;
  for (int n = 1; n <= 4; ++n)
    if (n != zan && boot_before(n) != 0)
      previous = n;
  const int unit_candidate =
      zan != 0 && zan == editor.selected_part ? previous : editor.selected_part;
  // A new ZAN partition was made, or chosen when it was one already: the
  // active one among 1-4 turned read-only or write/read names it.
  const bool made_zan =
      zan != 0 || (unit_candidate != 0 && hands_on(unit_candidate) && changed(unit_candidate));
  // Besides them it clears every other active entry among 1-4, their types
  // kept.
  int unit = 0;
  for (int n = 1; n <= editor.partitions.part_count; ++n) {
    int at = offset_of(n);
    uint8_t boot = boot_now(n);
    uint8_t type = editor.partitions.boot_sectors[at + entry_type];
    if (n == zan || !changed(n))
      continue;
    if (n == unit_candidate && boot == boot_inactive && is_unit_type(type)) {
      unit = n;
    } else {
      check(made_zan && n <= 4 && boot == boot_inactive && type == images_[at + entry_type],
            "an entry changed to a pair the dialogue never writes", n);
    }
  }

  int write_backs = 0;
  for (size_t i = calls_; i < m.disk_calls.size(); ++i)
    write_backs += m.disk_calls[i].op == op_write && m.disk_calls[i].drive == first_disk;
  unsigned switches = static_cast<unsigned>(m.mode_switches.size()) - switches_;

  if (at_end) {
    // Leaving changes nothing; it writes once when a restart follows.
    check(unit == 0 && zan == 0, "an entry changed on leaving");
    check(write_backs == (restarted ? 1 : 0), "write-backs on leaving", write_backs);
    check(switches == 0, "a mode switch on leaving");
    return;
  }

  check(write_backs <= 1, "more than one write-back in one answer", write_backs);
  check(switches <= 1, "more than one mode switch in one answer", static_cast<int>(switches));
  if (switches == 1)
    check(write_backs == 1, "a mode switch without a write-back");

  if (made_zan) {
    // The new ZAN partition is the one active entry among 1-4 now, in the
    // images and in the write this answer made, if any.
    int active = 0;
    for (int n = 1; n <= 4; ++n)
      active += boot_now(n) != boot_inactive;
    check(active == 1, "another active entry among 1-4 beside a new ZAN partition", active);
    for (size_t i = calls_; i < m.disk_calls.size(); ++i) {
      if (m.disk_calls[i].op != op_write || m.disk_calls[i].drive != first_disk ||
          m.disk_calls[i].result.ax != 0)
        continue;
      int written = 0;
      for (int k = 1; k <= 4; ++k)
        written += m.disks[0].sector[images::entry_offset(k)] != boot_inactive;
      check(written == 1, "disk 0x80 written with another active entry among 1-4", written);
    }
  }

  if (zan != 0) {
    check(zan <= 4, "a ZAN partition beyond partition 4", zan);
    // The type of the last ZAN partition listed; when none was, the size
    // decides, and the entry never gets type 0.
    uint8_t want = zan_type_;
    if (want == 0)
      want = sectors_at(images_, zan) < 32680 ? type_zan_small : type_zan;
    check(editor.partitions.boot_sectors[offset_of(zan) + entry_type] == want,
          "new ZAN partition's type", zan);
    if (unit != 0) {
      bool chosen = hands_on(unit); // the active one turned unit
      // The new ZAN partition's number, or the previous one's type.
      check(chosen ? zan_digit(key_) || unit_letter(key_) : unit_letter(key_),
            "a move or new ZAN partition by another answer", key_);
      check(chosen || unit == previous, "a move demoted another than the previous", unit);
      check(write_backs == (chosen ? 1 : 0) || (chosen && unit == previous && write_backs == 0),
            "write-back of a move or a new ZAN partition", write_backs);
    } else {
      // A move without a previous ZAN partition; written only on leaving.
      check(previous == 0, "a move left the previous ZAN partition active", previous);
      check(is_letter(key_, 'D'), "a move by another answer than D", key_);
      check(write_backs == 0, "a move written before leaving");
    }
  } else if (unit != 0) {
    // Turning the active ZAN partition read-only or write/read hands the
    // boot indicator to another of 1-4 in the same answer.
    check(hands_on(unit) ? zan_digit(key_) : unit_letter(key_), "a type change by another answer",
          key_);
    if (hands_on(unit)) {
      bool other = false;
      for (int n = 1; n <= 4; ++n)
        other |= n != unit && boot_now(n) == boot_active;
      check(other, "the active partition turned without a new ZAN partition", unit);
    }
    check(write_backs == 1, "a type change not written at once", write_backs);
  } else {
    // A change to the type a partition already has writes all the same.
    check(switches == 0 || write_backs == 1, "a mode switch without a change");
    if (write_backs == 1)
      check(unit_letter(key_) || zan_digit(key_), "a write-back without a change", key_);
  }
}

} // namespace fuzz
