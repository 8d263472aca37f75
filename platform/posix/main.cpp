// The hosted program: the editor on disk images, with standard input and
// output as the console.
#include "editor/program.h"
#include "platform/posix/command_line.h"
#include "platform/posix/console.h"
#include "platform/posix/disk_images.h"
#include "platform/posix/event_log.h"
#include "platform/posix/list_report.h"
#include "platform/posix/restart_notice.h"
#include "platform/posix/terminal_mode.h"
#include "platform/posix/unit_driver.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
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
  if (args.log_path != nullptr && !open_event_log(args.log_path)) {
    fprintf(stderr, "zantype: cannot open log %s: %s\n", args.log_path, strerror(errno));
    return 2;
  }
  if (const int refused = open_disk_images(args.hd0, args.hd1))
    return refused;
  set_unit_letter(args.unit_letter);

  start_console(enter_raw_mode());
  const int status = zantype_main();
  restore_terminal();
  // On a terminal the shell's prompt goes below the editor's last row
  // rather than into it.
  if (isatty(STDOUT_FILENO) && !console_output_failed())
    (void)!write(STDOUT_FILENO, "\r\n", 2);
  tell_restart();
  return status;
}
