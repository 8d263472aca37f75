// Start-up of the .COM program. DOS enters at offset 0x100 with CS = DS = ES
// = SS and SP near the top of the segment; nothing else can be trusted.
#include "core/editor/program.h"
#include "core/terminal/screen.h"
#include "platform/dos/help.h"
#include "platform/dos/program_end.h"
#include "platform/services.h"

// The command tail in the program segment prefix, at offset 0x80 of the
// segment.
extern "C" const uint8_t command_tail[128];
asm(".set command_tail, 0x80\n\t.globl command_tail");

extern "C" [[noreturn]] void run_program() {
  // ZANTYPE /? shows the help, a wrong tail the help's first line, the
  // syntax; both end before any disk or the unit driver is asked, so that a
  // mistyped switch never starts an editor that writes on a key press.
  const tail_request request = read_command_tail(command_tail);
  if (request != tail_request::editor) {
    const bool help = request == tail_request::help;
    write_stored(syntax_line_stored.text);
    if (help)
      write_stored(help_rest_stored.text);
    end_program(help ? exit_normal : exit_refused);
  }
  end_program(zantype_main());
}

// The compiled code addresses the stack through ESP, so the high half of ESP
// must be zero before the first call; DOS leaves it as it finds it. DOS does
// not clear memory either, and the core relies on zeroed program-wide state.
// run_program never returns, so the start-up jumps to it.
asm(R"(
  .pushsection .text.start, "ax", @progbits
  .code16
  .globl _start
_start:
  movzwl %sp, %esp
  cld
  movw $__bss_start, %di
  movw $__bss_size, %cx
  xorb %al, %al
  rep stosb
  jmp run_program
  .code16gcc
  .popsection
)");

void end_program(exit_status status) {
  uint16_t ax = 0x4C00 | status;
  asm volatile("int $0x21" : : "a"(ax) : "memory");
  __builtin_unreachable();
}
