// BIOS disk services (INT 13h) for the boot sector of a hard disk.
#include "platform/dos/bios_status.h"
#include "platform/services.h"

disk_status disk_transfer(uint8_t op, uint8_t drive, uint8_t *image) {
  // AL = 1 sector; CX = 0x0001: cylinder 0, sector 1; DH = head 0.
  uint16_t ax = static_cast<uint16_t>(op << 8 | 1);
  uint16_t bx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(image));
  uint16_t cx = 0x0001;
  uint16_t dx = drive;
  bool carry;
  // ES:BX addresses the image; in a .COM ES equals DS, set it anyway.
  asm volatile("pushw %%es\n\t"
               "pushw %%ds\n\t"
               "popw %%es\n\t"
               "int $0x13\n\t"
               "popw %%es"
               : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry)
               :
               : "memory");
  return disk_status_from_bios(ax, carry);
}

// The BIOS transfers 512-byte sectors, and the partition entries count
// them.
uint8_t disk_sector_units(uint8_t) { return 1; }

// Nothing ends a DOS program between two disk calls but the program itself.
void guard_writes(bool) {}
