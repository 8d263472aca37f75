// The unit driver: the probe for its first unit's letter at start-up, and
// the mode switch of one unit after a change.
#pragma once

#include <stdint.h>

// Mode byte of a unit-driver mode switch.
constexpr uint8_t unit_mode_read_only = 0;
constexpr uint8_t unit_mode_write_read = 1;

void probe_units();

// The DOS drive number (1 = A:) of the unit of selected_part, 0 when no
// mode switch may be sent.
uint8_t unit_drive();

// Tells the unit of selected_part its new mode.
void set_unit_mode(uint8_t mode);
