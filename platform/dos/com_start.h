// The start-up of a .COM program, ZANTYPE.COM's and that of the DOS test
// programs alike. DOS enters at offset 0x100 with CS = DS = ES = SS and SP
// near the top of the segment; nothing else can be trusted.
#pragma once

#include <stdint.h>

// The command tail in the program segment prefix, at offset 0x80 of the
// segment: its length, then the text after the program name.
extern "C" const uint8_t command_tail[128];

// DOS_COM_START(entry), once in a program: the entry point _start, first in
// the file (the linker script puts .text.start first), and command_tail.
// `entry` is an extern "C" [[noreturn]] function without arguments; the
// start-up jumps to it.
//
// The compiled code addresses the stack through ESP, so the high half of ESP
// must be zero before the first call; DOS leaves it as it finds it. DOS does
// not clear memory either, and C++ relies on zeroed program-wide state: the
// start-up zeroes the data not stored in the file, __bss_size bytes from
// __bss_start (both from the linker script).
#define DOS_COM_START(entry)                                                                       \
  asm(".set command_tail, 0x80\n\t"                                                                \
      ".globl command_tail\n\t"                                                                    \
      ".pushsection .text.start, \"ax\", @progbits\n\t"                                            \
      ".code16\n\t"                                                                                \
      ".globl _start\n"                                                                            \
      "_start:\n\t"                                                                                \
      "movzwl %sp, %esp\n\t"                                                                       \
      "cld\n\t"                                                                                    \
      "movw $__bss_start, %di\n\t"                                                                 \
      "movw $__bss_size, %cx\n\t"                                                                  \
      "xorb %al, %al\n\t"                                                                          \
      "rep stosb\n\t"                                                                              \
      "jmp " #entry "\n\t"                                                                         \
      ".code16gcc\n\t"                                                                             \
      ".popsection")
