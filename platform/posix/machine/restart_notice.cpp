#include "platform/posix/machine/restart_notice.h"

#include <string.h>
#include <unistd.h>

namespace {
bool restart_asked = false;
} // namespace

void note_restart() { restart_asked = true; }

bool restart_noted() { return restart_asked; }

void tell_restart(bool pending, bool screen) {
  if (!(restart_asked || pending) || !isatty(STDERR_FILENO))
    return;
  // The editor restarts only after every leaving write succeeded.
  const char *line = restart_asked
                         ? "zantype: the boot sectors were written; a PC would restart now\n"
                     : screen ? "zantype: the boot sectors were not written (the reason is on the "
                                "screen); a PC would not restart\n"
                              : "zantype: the boot sectors were not written (the reason follows); "
                                "a PC would not restart\n";
  (void)!write(STDERR_FILENO, line, strlen(line));
}
