// Bootstrap loader (INT 19h).
#include "platform/services.h"

void restart_machine() {
  // Should a BIOS return from it, nothing it touched may be trusted.
  asm volatile("int $0x19" : : : "eax", "ebx", "ecx", "edx", "esi", "edi", "memory", "cc");
}
