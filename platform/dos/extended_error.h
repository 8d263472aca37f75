// The registers of get extended error (INT 21h AH=59h) as the editor takes
// them.
#pragma once

#include "platform/services.h"

// AX the extended error code, BH the class, BL the suggested action, CH the
// locus; CL carries nothing the editor uses.
inline extended_error extended_error_from_registers(uint16_t ax, uint16_t bx, uint16_t cx) {
  return {ax, static_cast<uint8_t>(bx >> 8), static_cast<uint8_t>(bx),
          static_cast<uint8_t>(cx >> 8)};
}
