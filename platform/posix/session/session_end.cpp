#include "platform/posix/session/session_end.h"

#include "core/editor/editor_state.h"
#include "platform/posix/disks/disk_images.h"
#include "platform/posix/log/event_log.h"
#include "platform/posix/machine/restart_notice.h"

#include "core/partitions/partition_types.h"

#include <stdio.h>
#include <stdlib.h>

namespace {
constexpr int exit_log_lost = 4;
bool ended = false;

// Keys that run out end the program from within the dialogue (status 1):
// the writes it refused and the log lines it lost are still told.
void tell_at_early_exit() {
  if (ended)
    return;
  // The write-back and the restart of a ZAN move come only at leaving.
  if (editor.restart_pending) {
    int16_t zan = 0;
    for (int16_t n = 1; n <= 4 && n <= editor.partitions.first_disk_count; ++n)
      if (is_zan_active(editor.partitions.boot_of(n)))
        zan = n;
    fprintf(stderr,
            "zantype: input ended before leaving: the ZAN move to partition %d was dropped "
            "(not written at leaving, no restart)\n",
            zan);
  }
  report_refused_writes();
  report_lost_log_lines();
}
} // namespace

void watch_early_exit() { atexit(tell_at_early_exit); }

int end_session(int editor_status, bool screen) {
  ended = true;
  tell_restart(editor.restart_pending, screen);
  report_refused_writes();
  // A disk that misses a write (status 3) weighs more than a lost log line.
  if (report_lost_log_lines() && editor_status == 0)
    return exit_log_lost;
  return editor_status;
}
