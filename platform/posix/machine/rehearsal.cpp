#include "platform/posix/machine/rehearsal.h"

#include "platform/posix/machine/machine_services.h"

#include <string.h>

namespace {
held_effects effects;

held_call *next_call(held_call::kind what) {
  if (effects.call_count == held_effects::max_calls) {
    effects.overflow = true;
    return nullptr;
  }
  held_call &c = effects.calls[effects.call_count++];
  c = held_call{what, 0, 0, 0, -1};
  return &c;
}
void hold_sector_read(uint8_t drive, const uint8_t *sector, disk_status status) {
  const int d = drive & 1;
  // The editor reads each disk once, at start-up: that is what a write
  // would change.
  if (effects.read[d])
    return;
  effects.read[d] = true;
  effects.read_status[d] = status;
  if (status.ax == 0)
    memcpy(effects.sector_read[d], sector, sizeof effects.sector_read[d]);
}

void hold_sector_write(uint8_t drive, const uint8_t *sector) {
  // Checked before a call slot is taken, so a write without room for its sector leaves no call
  // behind.
  if (effects.sector_count == held_effects::max_writes) {
    effects.overflow = true;
    return;
  }
  if (held_call *c = next_call(held_call::kind::write)) {
    c->drive = drive;
    c->written = static_cast<int16_t>(effects.sector_count);
    memcpy(effects.sectors[effects.sector_count++], sector, sector_size);
  }
}

void hold_mode_switch(uint8_t drive, const uint8_t *data, uint16_t count) {
  const uint8_t mode = count != 0 ? data[0] : 0;
  if (held_call *c = next_call(held_call::kind::mode_switch)) {
    c->drive = drive;
    c->mode = mode;
    // Only the first byte is kept: a count of 5 is held as 1, while 0 tells an empty request from
    // mode 0.
    c->count = count != 0 ? 1 : 0;
  }
}

void hold_guard(bool on) { next_call(on ? held_call::kind::guard_on : held_call::kind::guard_off); }

void hold_restart() { next_call(held_call::kind::restart); }

machine_calls real_calls = {};

// A rehearsal reads the disks for real and keeps what the first read of
// each brought; a write is kept as it would be made, and succeeds.
disk_status hold_transfer(uint8_t op, uint8_t drive, uint8_t *image) {
  if (op != op_write) {
    const disk_status status = real_calls.transfer(op, drive, image);
    if (op == op_read)
      hold_sector_read(drive, image, status);
    return status;
  }
  hold_sector_write(drive, image);
  set_extended_error(extended_error{0, 0, 0, 0});
  return disk_status{0, false};
}

// A rehearsal writes nothing that a signal could cut short: the guard is
// kept among the calls, where the real run makes it.
const machine_calls held_calls = {hold_transfer, hold_guard, hold_mode_switch, hold_restart};

const machine_calls *calls_in_use = &real_calls;
} // namespace

void set_real_machine_calls(const machine_calls &calls) { real_calls = calls; }

void start_rehearsal() {
  // The sectors kept are written before they are read: only what counts
  // them starts afresh.
  effects.read[0] = effects.read[1] = false;
  effects.call_count = effects.sector_count = 0;
  effects.overflow = false;
  calls_in_use = &held_calls;
}

void end_rehearsal() { calls_in_use = &real_calls; }

const held_effects &held() { return effects; }

disk_status disk_transfer(uint8_t op, uint8_t drive, uint8_t *image) {
  return calls_in_use->transfer(op, drive, image);
}

void guard_writes(bool on) { calls_in_use->guard(on); }

void send_control_data(uint8_t drive, const uint8_t *data, uint16_t count) {
  calls_in_use->mode_switch(drive, data, count);
}

void restart_machine() { calls_in_use->restart(); }

const uint8_t *last_held_write(const held_effects &h, int d) {
  // Backwards, so the latest write to the disk wins; drive 0x81 matches d = 1.
  for (int i = h.call_count - 1; i >= 0; --i) {
    const held_call &c = h.calls[i];
    if (c.what == held_call::kind::write && (c.drive & 1) == d)
      return h.sectors[c.written];
  }
  return nullptr;
}

bool restart_held(const held_effects &h) {
  for (int i = 0; i < h.call_count; ++i)
    if (h.calls[i].what == held_call::kind::restart)
      return true;
  return false;
}
