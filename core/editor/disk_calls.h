// The editor's disk calls: the boot sectors read and written through the
// machine, with the device-error display. A failed read of disk 0x80 and a
// failed write of either disk are shown on rows 2 and 4 right after the disk
// call; a failed read of disk 0x81 is silent.
#pragma once

#include <stdint.h>

#include "platform/services.h"

// True when the transfer succeeded (and a read brought a known layout).
bool transfer_and_show(uint8_t op, uint8_t drive);

// Writes disk 0x80, and disk 0x81 when its sector was read and recognised.
// True when every write succeeded.
bool write_back();

// The outcome of a write of `drive`: its latest write tells whether the
// disk holds what the screen shows. Every write the editor makes notes
// it; so does a run that makes the editor's writes again.
void note_latest_write(uint8_t drive, bool ok);

// Whether the latest write of a listed disk failed: that disk does not hold
// what the screen shows.
bool write_failed();

// The text of a device-error code; a code beyond the table has the general
// failure's.
const char *device_error_text(uint16_t code);

// Formats the extended-error line of `e` into line_buffer, cut off at its
// end.
void format_extended_error(const extended_error &e);

// The text of device-error code on row 2 and, when the disk call set the
// carry flag, the extended-error line on row 4. True when that line was
// shown.
bool show_device_error(uint16_t code, bool carry);
