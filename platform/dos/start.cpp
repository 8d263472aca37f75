// Start-up of the .COM program: the command tail read, then the editor.
#include "core/editor/program.h"
#include "core/terminal/screen.h"
#include "platform/dos/com_start.h"
#include "platform/dos/help.h"
#include "platform/dos/program_end.h"
#include "platform/services.h"

extern "C" [[noreturn]] void run_program() {
  // ZANTYPE /? shows the help, a wrong tail the help's first line, the
  // syntax; both end before any disk or the unit driver is asked, so that a
  // mistyped switch never starts an editor that writes on a key press.
  const tail_request request = read_command_tail(command_tail);
  if (request != tail_request::editor) {
    const bool help = request == tail_request::help;
    write_text(help_syntax_line);
    if (help)
      write_text(help_rest);
    end_program(help ? exit_normal : exit_refused);
  }
  end_program(zantype_main());
}

DOS_COM_START(run_program);

void end_program(exit_status status) {
  uint16_t ax = 0x4C00 | status;
  asm volatile("int $0x21" : : "a"(ax) : "memory");
  __builtin_unreachable();
}
