// BIOS disk services (INT 13h) for the boot sector of a hard disk.
#include "platform/services.h"

namespace {

struct status_mapping {
  uint8_t bios_status; // AH after INT 13h
  uint8_t device_error;
};

// A BIOS status has no device-error code of its own; each is given the code
// of the DOS device-driver error that describes it best. Write protection
// would be code 0, which means success here, so it is reported as a write
// fault.
constexpr status_mapping mappings[] = {
    {0x01, 3},  // invalid function or parameter: unknown command
    {0x02, 8},  // address mark not found: sector not found
    {0x03, 10}, // write-protected: write fault
    {0x04, 8},  // sector not found
    {0x05, 2},  // reset failed: not ready
    {0x06, 7},  // media changed: unknown media
    {0x07, 12}, // drive parameter activity failed: general failure
    {0x08, 12}, // DMA overrun: general failure
    {0x09, 12}, // DMA across a 64 KiB boundary: general failure
    {0x0A, 4},  // bad sector flag: data error
    {0x0B, 6},  // bad track: seek error
    {0x0C, 7},  // unsupported track or media type: unknown media
    {0x0D, 5},  // invalid number of sectors: bad request length
    {0x0E, 4},  // control data address mark: data error
    {0x0F, 12}, // DMA arbitration level out of range: general failure
    {0x10, 4},  // uncorrectable CRC or ECC error: data error
    {0x11, 4},  // ECC-corrected data error: data error
    {0x20, 12}, // controller failure: general failure
    {0x31, 2},  // no media in drive: not ready
    {0x32, 7},  // incorrect drive type in CMOS: unknown media
    {0x40, 6},  // seek failed: seek error
    {0x80, 2},  // time-out: not ready
    {0xAA, 2},  // drive not ready: not ready
    {0xCC, 10}, // write fault
};

uint16_t device_error_for(uint8_t bios_status) {
  for (const status_mapping &m : mappings) {
    if (m.bios_status == bios_status) {
      return m.device_error;
    }
  }
  return 12; // every other status, 0 with the carry flag set included
}

} // namespace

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
  // A successful call leaves AH = 0 and AL = the sectors moved.
  uint8_t bios_status = static_cast<uint8_t>(ax >> 8);
  if (!carry && bios_status == 0) {
    return {0, false};
  }
  return {device_error_for(bios_status), carry};
}
