// The outcome of a BIOS disk call as the editor takes it.
#pragma once

#include "platform/services.h"

// AX and the carry flag as INT 13h left them: AH the BIOS status, AL the
// sectors moved. Success (AX 0) only with the carry flag clear and AH 0;
// every failure gets a device-error code from 1 to 12, and the carry flag
// stays as it was.
disk_status disk_status_from_bios(uint16_t ax, bool carry);
