#include "platform/posix/machine/restart_notice.h"

#include "platform/posix/text/messages.h"

#include <string.h>
#include <unistd.h>

namespace {
bool restart_asked = false;
} // namespace

void note_restart() { restart_asked = true; }

bool restart_noted() { return restart_asked; }

void tell_restart() {
  if (!restart_asked || !isatty(STDERR_FILENO))
    return;
  // The editor restarts only after every leaving write succeeded.
  tell("the boot sectors were written; a PC would restart now");
}
