// Get extended error (INT 21h AH=59h).
#include "platform/dos/extended_error.h"

extended_error get_extended_error() {
  uint16_t ax = 0x5900;
  uint16_t bx = 0; // DOS version 0: the only value this call takes
  uint16_t cx;
  // The call destroys CL, DX, SI, DI, BP, DS and ES. The segment registers
  // and BP are saved here; the others are named as clobbered.
  asm volatile("pushw %%ds\n\t"
               "pushw %%es\n\t"
               "pushl %%ebp\n\t"
               "int $0x21\n\t"
               "popl %%ebp\n\t"
               "popw %%es\n\t"
               "popw %%ds"
               : "+a"(ax), "+b"(bx), "=c"(cx)
               :
               : "edx", "esi", "edi", "memory");
  return extended_error_from_registers(ax, bx, cx);
}
