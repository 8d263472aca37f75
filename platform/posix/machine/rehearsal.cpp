#include "platform/posix/machine/rehearsal.h"

#include <string.h>

namespace {
bool active = false;
held_effects effects;
} // namespace

void start_rehearsal() {
  effects = held_effects{};
  active = true;
}

void end_rehearsal() { active = false; }

bool rehearsing() { return active; }

const held_effects &held() { return effects; }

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
  const int d = drive & 1;
  effects.written[d] = true;
  memcpy(effects.sector_written[d], sector, sizeof effects.sector_written[d]);
}

void hold_mode_switch(uint8_t drive, uint8_t mode) {
  if (effects.switch_count < held_effects::max_switches)
    effects.switches[effects.switch_count++] = held_mode_switch{drive, mode};
}

void hold_restart() { effects.restart = true; }
