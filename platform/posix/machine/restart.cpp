#include "platform/posix/machine/event_log.h"
#include "platform/posix/machine/rehearsal.h"
#include "platform/posix/machine/restart_notice.h"
#include "platform/services.h"

void restart_machine() {
  // The hosted program cannot boot anything: it notes the restart and
  // returns, and the editor then ends normally.
  if (rehearsing()) {
    hold_restart();
    return;
  }
  log_event("restart");
  note_restart();
}
