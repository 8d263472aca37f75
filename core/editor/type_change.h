// The type change of the selected partition: read-only, write/read, or the
// move of the ZAN partition.
#pragma once

#include <stdint.h>

// Mode byte of a unit-driver mode switch.
constexpr uint8_t unit_mode_read_only = 0;
constexpr uint8_t unit_mode_write_read = 1;

// The new-type prompt for selected_part and what follows from the answer.
// 0 when a change was applied (the listing is redrawn), left_editor when the
// operator left.
int16_t change_type();

// When selected_part is one of 1 to 4 and the active partition (boot
// indicator 0x80), asks which partition becomes the ZAN partition in its
// place: 0 nothing asked, 1 chosen and made active,
// -1 the operator left.
int16_t choose_new_active();

// Tells the unit of selected_part its new mode.
void set_unit_mode(uint8_t mode);

// The DOS drive number (1 = A:) of the unit of selected_part, 0 when no
// mode switch may be sent.
uint8_t unit_drive();

// The last of the partitions 1 to 4, other than `except`, whose boot
// indicator is nonzero now; 0 when there is none.
int16_t current_zan_partition(int16_t except);

// The type byte a partition receives when it becomes the ZAN partition.
uint8_t new_zan_type(int16_t n);
