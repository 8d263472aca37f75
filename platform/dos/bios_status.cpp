#include "platform/dos/bios_status.h"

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

disk_status disk_status_from_bios(uint16_t ax, bool carry) {
  // A successful call leaves AH = 0 and AL = the sectors moved.
  const uint8_t bios_status = static_cast<uint8_t>(ax >> 8);
  if (!carry && bios_status == 0) {
    return {0, false};
  }
  return {device_error_for(bios_status), carry};
}
