// How a BIOS disk call's AX and carry flag, and the registers of the
// extended-error call, reach the editor.
#include "platform/dos/bios_status.h"
#include "platform/dos/extended_error.h"

#include <gtest/gtest.h>

namespace {

TEST(BiosStatus, SuccessIsAxZeroWhateverTheSectorCount) {
  for (uint16_t al : {0, 1, 0xFF}) {
    const disk_status s = disk_status_from_bios(al, false);
    EXPECT_EQ(s.ax, 0) << "AL " << al;
    EXPECT_FALSE(s.carry);
  }
}

// The editor takes AX 0 for success: no failure may come out as 0, nor
// beyond the 13 device-error texts, whatever the BIOS puts in AH.
TEST(BiosStatus, EveryFailureIsADeviceErrorFromOneToTwelve) {
  for (int ah = 0; ah <= 0xFF; ++ah) {
    for (bool carry : {true, false}) {
      if (ah == 0 && !carry)
        continue;
      const disk_status s = disk_status_from_bios(static_cast<uint16_t>(ah << 8 | 1), carry);
      EXPECT_GE(s.ax, 1) << "AH " << ah;
      EXPECT_LE(s.ax, 12) << "AH " << ah;
      EXPECT_EQ(s.carry, carry) << "AH " << ah;
    }
  }
}

TEST(BiosStatus, KnownStatusesGetTheirDeviceErrors) {
  struct known {
    uint8_t ah;
    uint16_t code;
  };
  // Every status the README's table names.
  const known cases[] = {
      {0x01, 3},  // invalid function: unknown command
      {0x02, 8},  // address mark not found: sector not found
      {0x03, 10}, // write-protected: write fault, since 0 means success
      {0x04, 8},  // sector not found
      {0x05, 2},  // reset failed: not ready
      {0x06, 7},  // media changed: unknown media
      {0x07, 12}, // parameter, DMA and controller failures: general failure
      {0x08, 12}, {0x09, 12}, {0x0F, 12}, {0x20, 12}, {0x0A, 4}, // bad sector: data error
      {0x0B, 6},                                                 // bad track: seek error
      {0x0C, 7},                                                 // unsupported media: unknown media
      {0x0D, 5},  // invalid sector count: bad request length
      {0x0E, 4},  // control data address mark: data error
      {0x10, 4},  // CRC error: data error
      {0x11, 4},  // ECC-corrected: data error
      {0x31, 2},  // no media: not ready
      {0x32, 7},  // wrong drive type: unknown media
      {0x40, 6},  // seek failed: seek error
      {0x80, 2},  // time-out: not ready
      {0xAA, 2},  // drive not ready
      {0xCC, 10}, // write fault
      {0xFF, 12}, // sense failed (DOSBox's answer for an absent disk): general failure
      {0x12, 12}, // any other status
      {0x00, 12}, // carry set without a status
  };
  for (const known &k : cases)
    EXPECT_EQ(disk_status_from_bios(static_cast<uint16_t>(k.ah << 8), true).ax, k.code)
        << "AH " << int(k.ah);
}

// Each register byte goes to its own field: distinct bytes in BH, BL, CH
// and CL show a swap or a shift by the wrong amount.
TEST(ExtendedError, RegistersGoToTheirFields) {
  const extended_error e = extended_error_from_registers(0xA1B2, 0x1234, 0x5678);
  EXPECT_EQ(e.code, 0xA1B2);
  EXPECT_EQ(e.error_class, 0x12);
  EXPECT_EQ(e.action, 0x34);
  EXPECT_EQ(e.locus, 0x56);
}

} // namespace
