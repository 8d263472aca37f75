#include "platform/posix/session/session_end.h"

#include "core/editor/editor_state.h"
#include "platform/posix/disks/disk_images.h"
#include "platform/posix/log/event_log.h"
#include "platform/posix/machine/restart_notice.h"

namespace {
constexpr int exit_log_lost = 4;
} // namespace

int end_session(int editor_status, bool screen) {
  tell_restart(editor.restart_pending, screen);
  report_refused_writes();
  // A disk that misses a write (status 3) weighs more than a lost log line.
  if (report_lost_log_lines() && editor_status == 0)
    return exit_log_lost;
  return editor_status;
}
