// Console services (INT 21h AH=06h and 07h) and the end of redirected input.
#include "platform/dos/program_end.h"
#include "platform/services.h"

namespace {

// Bits of the device information word.
constexpr uint16_t is_device = 0x80;
constexpr uint16_t is_nul = 0x04;

// Get device information (INT 21h AX=4400h) for handle 0: DX.
uint16_t standard_input_info() {
  uint16_t ax = 0x4400;
  uint16_t bx = 0;
  uint16_t dx = 0;
  bool carry;
  asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+d"(dx), "=@ccc"(carry) : : "memory");
  return carry ? is_device : dx; // unknown: treat it as the console, which waits
}

// Get input status (INT 21h AX=4406h) of handle 0: for a file, AL = 0 once
// the file position has reached its end.
bool file_input_ready() {
  uint16_t ax = 0x4406;
  uint16_t bx = 0;
  asm volatile("int $0x21" : "+a"(ax), "+b"(bx) : : "edx", "cc", "memory");
  return (ax & 0xFF) != 0;
}

// A key read from a redirected file past its end comes back without a byte
// (AL is left over from before), so reading on would loop on stale keys: the
// program ends as it does when the operator's terminal goes away. The NUL
// device never delivers a byte either.
bool input_ended() {
  uint16_t info = standard_input_info();
  if (info & is_device) {
    return (info & is_nul) != 0;
  }
  return !file_input_ready();
}

} // namespace

// Out of line on purpose: the call is shorter than the INT 21h with its
// registers, which the program makes for every character.
__attribute__((noinline)) void console_out(uint8_t c) {
  // DL = 0xFF would read a key instead of writing one.
  uint16_t ax = 0x0600;
  uint16_t dx = c & 0x7F;
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : : "cc", "memory");
}

uint8_t console_in() {
  if (input_ended()) {
    end_program(exit_console_ended);
  }
  uint16_t ax = 0x0700;
  asm volatile("int $0x21" : "+a"(ax) : : "cc", "memory");
  return static_cast<uint8_t>(ax);
}
