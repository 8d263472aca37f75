// A rehearsal of a scripted session: the editor runs on the sectors as they
// are read, and what it would do to the machine is held here instead of
// done. Sector writes, unit-driver mode switches and the restart reach no
// disk, no unit and no log while it lasts.
#pragma once

#include "platform/services.h"

#include <stdint.h>

struct held_mode_switch {
  uint8_t drive; // 1 = A:
  uint8_t mode;
};

struct held_effects {
  static constexpr int max_switches = 64;
  // Per disk, 0x80 then 0x81: the first read of the run and the last write.
  bool read[2];
  disk_status read_status[2];
  uint8_t sector_read[2][sector_size];
  bool written[2];
  uint8_t sector_written[2][sector_size];
  held_mode_switch switches[max_switches];
  int switch_count;
  bool restart;
};

// From here on every effect is held, and what an earlier rehearsal held is
// forgotten.
void start_rehearsal();
void end_rehearsal();
bool rehearsing();
const held_effects &held();

void hold_sector_read(uint8_t drive, const uint8_t *sector, disk_status status);
void hold_sector_write(uint8_t drive, const uint8_t *sector);
void hold_mode_switch(uint8_t drive, uint8_t mode);
void hold_restart();
