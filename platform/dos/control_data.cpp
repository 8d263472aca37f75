// IOCTL control data for a block device (INT 21h AH=44h), the requests the
// unit driver answers.
#include "platform/services.h"

namespace {

bool ioctl_transfer(uint16_t function, uint8_t drive, uintptr_t buffer, uint16_t count) {
  uint16_t ax = function;
  uint16_t bx = drive;
  uint16_t cx = count;
  uint16_t dx = static_cast<uint16_t>(buffer);
  bool carry;
  asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry) : : "memory");
  return carry;
}

} // namespace

bool receive_control_data(uint8_t drive, uint8_t *reply, uint16_t count) {
  return ioctl_transfer(0x4404, drive, reinterpret_cast<uintptr_t>(reply), count);
}

void send_control_data(uint8_t drive, const uint8_t *data, uint16_t count) {
  ioctl_transfer(0x4405, drive, reinterpret_cast<uintptr_t>(data), count);
}
