// The text of a failed transfer of disk 0x80 on row 2 and, when the disk call
// set the carry flag, the system's extended error information on row 4.
#pragma once

#include "platform/services.h"

#include <stdint.h>

constexpr uint16_t device_error_count = 13; // the device-driver error codes 0 to 12
extern const char *const device_error_texts[device_error_count];

// The text of a device-error code; a code beyond the table has the general
// failure's.
const char *device_error_text(uint16_t code);

// Formats the extended-error line of `e` into line_buffer, cut off at its
// end.
void format_extended_error(const extended_error &e);

// Returns 1 when the extended-error line was shown, 0 otherwise.
int16_t show_device_error(uint16_t code, bool carry);
