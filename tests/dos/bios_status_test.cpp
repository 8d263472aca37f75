// How a BIOS disk call's AX and carry flag reach the editor.
#include "platform/dos/bios_status.h"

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
  const known cases[] = {
      {0x01, 3},  // bad command: unknown command
      {0x03, 10}, // write-protected: write fault, since 0 means success
      {0x04, 8},  // sector not found
      {0x10, 4},  // CRC error: data error
      {0x40, 6},  // seek failed: seek error
      {0x80, 2},  // time-out: not ready
      {0xCC, 10}, // write fault
      {0xFF, 12}, // sense failed (DOSBox's answer for an absent disk): general failure
      {0x00, 12}, // carry set without a status
  };
  for (const known &k : cases)
    EXPECT_EQ(disk_status_from_bios(static_cast<uint16_t>(k.ah << 8), true).ax, k.code)
        << "AH " << int(k.ah);
}

} // namespace
