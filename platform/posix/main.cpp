// The hosted program: the editor on disk images, with standard input and
// output as the console.
#include "core/editor/program.h"
#include "platform/posix/command_line.h"
#include "platform/posix/console.h"
#include "platform/posix/disk_images.h"
#include "platform/posix/event_log.h"
#include "platform/posix/list_report.h"
#include "platform/posix/session_end.h"
#include "platform/posix/standard_descriptors.h"
#include "platform/posix/terminal_mode.h"
#include "platform/posix/unit_driver.h"

#include <stdio.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (!open_standard_descriptors()) {
    fputs("zantype: cannot open /dev/null in place of a closed standard descriptor\n", stderr);
    return 2;
  }
  command_line args;
  if (const char *problem = parse_command_line(argc, argv, args)) {
    fprintf(stderr, "zantype: %s\n%s", problem, usage_text);
    return 2;
  }
  if (args.help) {
    fputs(usage_text, stdout);
    return 0;
  }
  if (args.list)
    return list_partitions(args);
  if (args.log_path != nullptr) {
    if (const int refused = open_event_log(args.log_path))
      return refused;
  }
  if (const int refused = open_disk_images(args.hd0, args.hd1))
    return refused;
  const char *const paths[2] = {disk_image_path(0), disk_image_path(1)};
  const disk_identity ids[2] = {disk_image_identity(0), disk_image_identity(1)};
  if (const int refused = keep_standard_streams_off(paths, ids))
    return refused;
  if (const int refused = keep_log_off_disks())
    return refused;
  set_unit_letter(args.unit_letter);
  set_backup_prefix(args.backup_prefix);

  start_console(enter_raw_mode());
  const int status = zantype_main();
  flush_console();
  restore_terminal();
  // On a terminal the shell's prompt goes below the editor's last row
  // rather than into it.
  if (isatty(STDOUT_FILENO) && !console_output_failed())
    (void)!write(STDOUT_FILENO, "\r\n", 2);
  return end_session(status);
}
