// UNITDBL.COM: a resident stand-in for the unit driver, for runs of the DOS
// program under a DOS without it.
//
//   UNITDBL L   stays resident and answers IOCTL receive control data
//               (INT 21h AX=4404h) for drive L with the reply (L, 0x00);
//   UNITDBL     run again, prints the record of the mode switches (INT 21h
//               AX=4405h) that reached it, one line "unit <drive> <mode>"
//               each, in the order they came, then "probes <n>": the
//               number of receive requests (AX=4404h), for any drive.
//
// Every mode switch is recorded, whatever its drive; the one for the served
// drive is answered with a clear carry flag, every other call goes on to the
// INT 21h handler that was there before.
#include "platform/dos/com_start.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// The handler's bound check below is written out as 64.
constexpr uint16_t record_capacity = 64;

} // namespace

// The resident part: read by the handler through CS, which is the segment
// of the instance that stayed resident.
extern "C" {
uint8_t unit_drive;  // 1 = A:
uint8_t unit_letter; // byte 0 of the reply
uint16_t record_count;
uint16_t probe_count;
uint8_t records[record_capacity][2]; // drive, mode byte
uint16_t old_vector[2];              // offset, segment
const char signature[] = "unit double 1";
extern uint8_t __bss_end[]; // from the linker script
void unit_double_handler();
[[noreturn]] void run_double();
}

DOS_COM_START(run_double);

asm(R"(
  .pushsection .text.start, "ax", @progbits
  .code16

  # Entered through INT 21h: IP, CS and FLAGS on the stack, every register
  # the caller's.
  .globl unit_double_handler
unit_double_handler:
  cmpw $0x4404, %ax
  je 1f
  cmpw $0x4405, %ax
  je 2f
0:
  ljmpw *%cs:old_vector

1: # receive control data: counted, and the reply for the served drive only
  incw %cs:probe_count
  cmpb %cs:unit_drive, %bl
  jne 0b
  pushw %bx
  movw %dx, %bx
  movb %cs:unit_letter, %al
  movb %al, (%bx)
  movb $0, 1(%bx)
  popw %bx
  movw $2, %ax
  jmp 3f

2: # send control data: recorded, whatever the drive
  pushw %si
  movw %cs:record_count, %si
  cmpw $64, %si
  jae 4f
  shlw $1, %si
  movb %bl, %cs:records(%si)
  pushw %bx
  movw %dx, %bx
  movb (%bx), %bl
  movb %bl, %cs:records+1(%si)
  popw %bx
4:
  incw %cs:record_count
  popw %si
  cmpb %cs:unit_drive, %bl
  jne 0b
  movw $1, %ax

3: # return to the caller with the carry flag of its FLAGS cleared
  pushw %bp
  movw %sp, %bp
  andw $0xFFFE, 6(%bp)
  popw %bp
  iretw
  .code16gcc
  .popsection
)");

namespace {

void write_text(const char *text, uint16_t length) {
  uint16_t ax = 0x4000;
  uint16_t bx = 1; // standard output
  uint16_t cx = length;
  uint16_t dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text));
  asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "cc", "memory");
}

void write_text(const char *text) {
  uint16_t length = 0;
  while (text[length] != 0) {
    ++length;
  }
  write_text(text, length);
}

void write_number(uint16_t value) {
  char digits[6];
  uint16_t at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  write_text(digits + at, static_cast<uint16_t>(sizeof digits - at));
}

[[noreturn]] void end_program(uint8_t status) {
  uint16_t ax = 0x4C00 | status;
  asm volatile("int $0x21" : : "a"(ax) : "memory");
  __builtin_unreachable();
}

struct far_pointer {
  uint16_t offset;
  uint16_t segment;
};

far_pointer dos_vector() {
  uint16_t ax = 0x3521;
  uint16_t bx;
  uint16_t es;
  asm volatile("pushw %%es\n\t"
               "int $0x21\n\t"
               "movw %%es, %%dx\n\t"
               "popw %%es"
               : "+a"(ax), "=b"(bx), "=d"(es)
               :
               : "cc", "memory");
  return {bx, es};
}

// Copies `count` bytes from segment:offset into this program's data.
void far_copy(void *dest, uint16_t segment, const void *offset, uint16_t count) {
  uint32_t ecx = count;
  asm volatile("pushw %%ds\n\t"
               "movw %%ax, %%ds\n\t"
               "addr32 rep movsb\n\t"
               "popw %%ds"
               : "+D"(dest), "+S"(offset), "+c"(ecx)
               : "a"(segment)
               : "memory");
}

// The instance behind the INT 21h vector, when there is one: its handler
// sits at our handler's offset and carries our signature.
bool installed_segment(uint16_t &segment) {
  const far_pointer v = dos_vector();
  if (v.offset != static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&unit_double_handler))) {
    return false;
  }
  char theirs[sizeof signature];
  far_copy(theirs, v.segment, signature, sizeof signature);
  for (size_t i = 0; i < sizeof signature; ++i) {
    if (theirs[i] != signature[i]) {
      return false;
    }
  }
  segment = v.segment;
  return true;
}

[[noreturn]] void print_record(uint16_t segment) {
  uint16_t count;
  uint16_t probes;
  far_copy(&count, segment, &record_count, sizeof count);
  far_copy(&probes, segment, &probe_count, sizeof probes);
  far_copy(records, segment, records, sizeof records);
  const uint16_t kept = count < record_capacity ? count : record_capacity;
  for (uint16_t i = 0; i < kept; ++i) {
    write_text("unit ");
    write_number(records[i][0]);
    write_text(" ");
    write_number(records[i][1]);
    write_text("\r\n");
  }
  if (count > kept) {
    write_text("lost ");
    write_number(static_cast<uint16_t>(count - kept));
    write_text("\r\n");
  }
  write_text("probes ");
  write_number(probes);
  write_text("\r\n");
  end_program(0);
}

[[noreturn]] void stay_resident(uint8_t letter) {
  unit_letter = letter;
  unit_drive = static_cast<uint8_t>(letter - 'A' + 1);
  const far_pointer old = dos_vector();
  old_vector[0] = old.offset;
  old_vector[1] = old.segment;

  uint16_t ax = 0x2521;
  uint16_t dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&unit_double_handler));
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : : "cc", "memory");

  write_text("unit double at ");
  write_text(reinterpret_cast<const char *>(&letter), 1);
  write_text(":\r\n");
  // Everything up to the end of the data stays: the handler needs no stack
  // of its own, it runs on the caller's.
  ax = 0x3100;
  dx = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__bss_end) + 15) >> 4);
  asm volatile("int $0x21" : "+a"(ax), "+d"(dx) : : "cc", "memory");
  __builtin_unreachable();
}

} // namespace

void run_double() {
  uint16_t segment;
  if (installed_segment(segment)) {
    print_record(segment);
  }
  // The command tail: its length, then the text after the program name.
  const uint8_t length = command_tail[0];
  for (uint8_t i = 1; i <= length && i < sizeof command_tail; ++i) {
    uint8_t c = command_tail[i];
    if (c == ' ' || c == '\t') {
      continue;
    }
    if (c >= 'a' && c <= 'z') {
      c = static_cast<uint8_t>(c - 'a' + 'A');
    }
    if (c >= 'A' && c <= 'Z') {
      stay_resident(c);
    }
    break;
  }
  write_text("usage: UNITDBL LETTER (install), UNITDBL (print the record)\r\n");
  end_program(2);
}
