// The hosted program: the editor on disk images, with standard input and
// output as the console.
#include "core/editor/program.h"
#include "core/terminal/screen.h"
#include "platform/posix/disks/disk_guards.h"
#include "platform/posix/disks/disk_images.h"
#include "platform/posix/disks/disk_refusal.h"
#include "platform/posix/machine/event_log.h"
#include "platform/posix/machine/machine_services.h"
#include "platform/posix/machine/rehearsal.h"
#include "platform/posix/runs/list_report.h"
#include "platform/posix/runs/restore_run.h"
#include "platform/posix/runs/session_end.h"
#include "platform/posix/runs/set_changes.h"
#include "platform/posix/runs/table_warnings.h"
#include "platform/posix/terminal/console.h"
#include "platform/posix/terminal/screen_keeper.h"
#include "platform/posix/terminal/terminal_mode.h"
#include "platform/posix/text/command_line.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// What is wrong with the command line, and the hint to --help: a refusal.
exit_status tell_wrong_command_line(const command_line &args, const char *problem) {
  // The arguments are escaped as the listing escapes paths: no control
  // character reaches the terminal.
  const char *change = args.wrong_change;
  const char *unrecognized = args.unrecognized;
  tell("%s%s%s%s%s%s%s", change != nullptr ? "--set " : "",
       change != nullptr ? shown_path(change) : "", change != nullptr ? ": " : "", problem,
       unrecognized != nullptr ? " '" : "", unrecognized != nullptr ? shown_path(unrecognized) : "",
       unrecognized != nullptr ? "'" : "");
  fputs(help_hint_text, stderr);
  return exit_refused;
}

// The disk 0x80 named on the command line, for the end of the editor.
const char *keyed_hd0 = nullptr;

// The end of the editor on the terminal: the terminal given back, the
// screen's last row left for the shell, then what standard error must still
// say, and the exit status.
exit_status finish_keyed_session(exit_status status) {
  flush_console();
  restore_terminal();
  // On a terminal the shell's prompt goes below the editor's last row
  // rather than into it, wherever the cursor was left (after a failed
  // leaving write it stands on row 4, inside the listing).
  if (isatty(STDOUT_FILENO) && !console_output_failed()) {
    char below_the_screen[16];
    const int length =
        snprintf(below_the_screen, sizeof below_the_screen, "\x1b[%d;1f\r\n", screen_rows);
    (void)!write(STDOUT_FILENO, below_the_screen, static_cast<size_t>(length));
  }
  // A failed start: after the screen's German text, which file and why.
  if (status == exit_first_disk_unusable)
    tell_first_disk_refused(keyed_hd0);
  // What is wrong with the tables, as --list and --set say it, after the
  // screen was left as it stood.
  warn_tables_read();
  return end_session(status);
}

// A write the program refused (another program changed the disk, or its
// path names another file) ends the editor at once: its screen would show
// roles the disk does not hold, and every later write would be refused too.
[[noreturn]] void end_at_refusal() { exit(finish_keyed_session(exit_write_failed)); }

// The editor on the terminal: raw mode for the session, then its end.
exit_status run_keyed_session(const command_line &args) {
  keyed_hd0 = args.hd0;
  start_console(enter_raw_mode(flush_console));
  watch_early_exit();
  end_at_refused_write(end_at_refusal);
  return finish_keyed_session(zantype_main());
}

} // namespace

int main(int argc, char **argv) {
  // The services that act on the machine, as this program makes them; a
  // rehearsal of --set holds them instead.
  set_real_machine_calls({transfer_image, guard_image_writes, log_mode_switch, note_restart});
  if (!open_standard_descriptors()) {
    tell("cannot open /dev/null in place of a closed standard descriptor");
    return exit_refused;
  }
  command_line args;
  if (const char *problem = parse_command_line(argc, argv, args))
    return tell_wrong_command_line(args, problem);
  if (args.help || args.version) {
    fputs(args.help ? usage_text : version_text, stdout);
    return standard_output_written() ? exit_normal : exit_console_ended;
  }
  if (args.list)
    return list_partitions(args);
  // A scripted run shows no screen: the terminal's size does not matter.
  const bool scripted = args.change_count > 0 || args.restore_from != nullptr;
  if (!scripted) {
    if (const exit_status refused = refuse_small_terminal())
      return refused;
  }
  set_lock_wait(args.lock_wait_ms);
  set_image_sector_size(args.sector_size);
  if (const exit_status refused = open_disk_images(args.hd0, args.hd1))
    return refused;
  // --set types its answers, --restore has none: standard input is never
  // read.
  if (const exit_status refused = keep_standard_streams_off_images(!scripted))
    return refused;
  // A log that is there is opened and checked, a missing one only checked:
  // it is made at its first line, so that no refused start leaves one (a
  // dry run, which logs nothing, never makes it).
  if (args.log_path != nullptr) {
    if (const exit_status refused = open_event_log(args.log_path))
      return refused;
  }
  if (const exit_status refused = keep_log_off_disks())
    return refused;
  if (const exit_status refused = keep_log_off_backups(args.log_path, args.backup_prefix))
    return refused;
  // The backups are read, checked and put back through the same write.
  if (args.restore_from != nullptr)
    return run_restore(args);
  set_unit_letter(args.unit_letter);
  set_backup_prefix(args.backup_prefix);

  // The changes of --set go through the same session, typed instead of
  // read from the keyboard; it makes its backups once the rehearsal took
  // every answer. Its status 2 is a refusal with nothing written.
  if (args.change_count > 0)
    return run_set_changes(args);

  // The sectors as read go to the backups before anything is shown or changed.
  if (const exit_status refused = make_backups())
    return refused;
  return run_keyed_session(args);
}
