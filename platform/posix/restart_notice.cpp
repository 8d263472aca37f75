/*
 * Keeps each disk's latest write result and the restart request in file-level state, from which
 * tell_restart picks its one line.
 */
#include "platform/posix/restart_notice.h"

#include <string.h>
#include <unistd.h>

namespace {

bool restart_asked = false;
bool write_failed[2] = {false, false}; // the last write of disk 0x80, 0x81

} // namespace

// The low bit picks the slot (0x81 & 1 = 1); a later success clears an earlier failure.
void note_sector_write(uint8_t drive, bool ok) { write_failed[drive & 1] = !ok; }

void note_restart() { restart_asked = true; }

void tell_restart() {
  if (!restart_asked || !isatty(STDERR_FILENO))
    return;
  const char *line =
      write_failed[0] || write_failed[1]
          ? "zantype: writing the boot sectors failed (the reason is on the screen); "
            "a PC would restart now\n"
          : "zantype: the boot sectors were written; a PC would restart now\n";
  (void)!write(STDERR_FILENO, line, strlen(line));
}
