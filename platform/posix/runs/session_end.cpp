#include "platform/posix/runs/session_end.h"

#include "core/editor/editor_state.h"
#include "core/editor/program.h"
#include "core/partitions/partition_types.h"
#include "core/terminal/text_builder.h"
#include "platform/posix/disks/disk_images.h"
#include "platform/posix/machine/event_log.h"
#include "platform/posix/machine/machine_services.h"
#include "platform/posix/runs/table_warnings.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {
bool ended = false;

// What disk 0x80 boots as its images hold it, for "disk 0x80 was written
// ...": the one active entry among 1 to 4, or nothing when several are
// active (a PC's boot code refuses them all); no words for none.
void put_booted(text_builder &words) {
  int16_t active[4];
  const int16_t count = active_boot_entries(editor.partitions, active);
  if (count == 1) {
    words.put_text(" and now boots partition ");
    words.put_signed(active[0]);
  }
  if (count >= 2) {
    words.put_text(" and boots nothing: ");
    put_active_entries(words, active, count);
  }
}

// A ZAN move whose leaving write failed restarts nothing. On a terminal one
// line names each listed disk: whether it holds what the screen shows now
// (disk 0x80 then boots the new ZAN partition at the next start) or was
// not written. The reason follows it.
void tell_move_not_made() {
  if (!editor.restart_pending || restart_noted() || !isatty(STDERR_FILENO))
    return;
  // Each disk's part of the line: a shown path and a few words.
  static char disk_said[2][4 * 4096 + 80];
  for (int d = 0; d < 2; ++d) {
    disk_said[d][0] = '\0';
    if (d >= editor.partitions.disks_read)
      continue;
    const bool written = !editor.write_failed[d];
    text_builder said(disk_said[d], sizeof disk_said[d]);
    said.put_text(d > 0 ? ", disk " : "disk ");
    said.put_hex_byte(static_cast<uint8_t>(first_disk + d));
    said.put_text(" (");
    said.put_text(shown_path(disk_image_path(d)));
    said.put_text(written ? ") was written" : ") was not written");
    if (d == 0 && written)
      put_booted(said);
  }
  tell("%s%s (the reason follows); a PC would not restart", disk_said[0], disk_said[1]);
}

// Each disk whose latest write failed on its way to the disk, and why (a
// write the program refused itself is told by tell_refused_writes); when one
// failed, each listed disk that holds its changes is named too.
void tell_failed_writes() {
  bool failed = false;
  for (int d = 0; d < 2; ++d) {
    failed = failed || editor.write_failed[d];
    const int err = disk_write_errno(d);
    if (!editor.write_failed[d] || err == 0)
      continue;
    tell("disk 0x%02X (%s): the write of sector 0 failed: %s; it may not hold the changes",
         first_disk + d, shown_path(disk_image_path(d)), error_words(err));
  }
  for (int d = 0; failed && d < editor.partitions.disks_read; ++d) {
    if (!disk_written(d))
      continue;
    tell("disk 0x%02X (%s) holds its changes", first_disk + d, shown_path(disk_image_path(d)));
  }
}

// Keys that run out end the program from within the dialogue (status 1):
// the writes it refused and the log lines it lost are still told.
void tell_at_early_exit() {
  if (ended)
    return;
  // The write-back and the restart of a ZAN move come only at leaving.
  if (editor.restart_pending) {
    // A move leaves its partition the one active entry among 1 to 4.
    tell("input ended before leaving: the ZAN move to partition %d was dropped (not written at "
         "leaving, no restart)",
         booted_entry(editor.partitions));
  }
  warn_tables_read();
  tell_refused_writes();
  tell_lost_log_lines();
}
} // namespace

void watch_early_exit() { atexit(tell_at_early_exit); }

exit_status end_session(exit_status editor_status) {
  ended = true;
  tell_restart();
  tell_move_not_made();
  tell_refused_writes();
  // A disk that misses a write (status 3) weighs more than a lost log line.
  const bool lost = tell_lost_log_lines();
  tell_failed_writes();
  return lost && editor_status == exit_normal ? exit_log_lost : editor_status;
}
