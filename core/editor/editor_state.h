// Everything the editor keeps for the run, in one place. It is plain data
// in static storage, zero when the program starts (real mode runs no
// constructors); the program entry resets it in one statement.
#pragma once

#include <stdint.h>

#include "core/partitions/boot_sectors.h"

struct editor_state {
  partition_table partitions;
  uint8_t unit_reply[2];     // the unit driver's reply: first unit's letter, 0
  uint8_t first_unit_letter; // 0 when no request succeeded
  int16_t prompt_row;        // row of the selection prompt
  int16_t selected_part;     // partition chosen at the selection prompt
  bool restart_pending;      // the active partition has moved
  bool write_failed[2];      // the latest write of disk 0x80, 0x81 failed
};

extern editor_state editor;
