#include "platform/posix/machine/machine_services.h"

#include "platform/posix/machine/event_log.h"
#include "platform/posix/text/messages.h"

#include <stdio.h>
#include <time.h>
#include <unistd.h>

namespace {
char unit_letter = 0;
extended_error last_error{0, 0, 0, 0};
bool restart_asked = false;
} // namespace

void set_unit_letter(char letter) { unit_letter = letter; }

bool receive_control_data(uint8_t drive, uint8_t *reply, uint16_t count) {
  if (unit_letter == 0 || drive != unit_letter - 'A' + 1) {
    // Invalid drive (15), class not found, action re-enter input, locus block
    // device: what DOS says of a drive that no driver serves.
    set_extended_error(extended_error{15, 8, 3, 2});
    return true;
  }
  // The reply: the letter of the driver's first unit, then 0.
  const uint8_t answer[2] = {static_cast<uint8_t>(unit_letter), 0};
  for (uint16_t i = 0; i < count && i < 2; ++i)
    reply[i] = answer[i];
  return false;
}

void log_mode_switch(uint8_t drive, const uint8_t *data, uint16_t count) {
  char line[32];
  if (count == 0)
    snprintf(line, sizeof line, "unit %u", drive);
  else
    snprintf(line, sizeof line, "unit %u %u", drive, data[0]);
  log_event(line);
}

void set_extended_error(const extended_error &error) { last_error = error; }

extended_error get_extended_error() { return last_error; }

void note_restart() {
  // The hosted program cannot boot anything: it notes the restart and
  // returns, and the editor then ends normally.
  log_event("restart");
  restart_asked = true;
}

bool restart_noted() { return restart_asked; }

void tell_restart() {
  if (!restart_asked || !isatty(STDERR_FILENO))
    return;
  // The editor restarts only after every leaving write succeeded.
  tell("the boot sectors were written; a PC would restart now");
}

long milliseconds_since(const struct timespec &start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}
