#include "platform/posix/console.h"

#include "platform/posix/keyboard.h"
#include "platform/posix/terminal_mode.h"
#include "platform/services.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

bool translating = false;
bool output_failed = false;
escape_decoder decoder;
key_bytes waiting; // keys decoded but not yet given to the editor
int next_waiting = 0;

// Standard input has ended before the operator left: nothing more is shown
// or written.
[[noreturn]] void end_of_input() {
  restore_terminal();
  exit(1);
}

void wait_for(int fd, short events, int timeout_ms) {
  struct pollfd p = {fd, events, 0};
  poll(&p, 1, timeout_ms);
}

// Reads one byte; false at the end of input or on a read error (a terminal
// that went away).
bool read_byte(uint8_t &byte) {
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1)
      return true;
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN) {
      wait_for(STDIN_FILENO, POLLIN, -1);
      continue;
    }
    return false;
  }
}

// True when a byte can be read within the time; a hangup counts as one, so
// that the read finds the end.
bool byte_arrives(int timeout_ms) {
  struct pollfd p = {STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const int n = poll(&p, 1, timeout_ms);
    if (n < 0 && errno == EINTR)
      continue;
    return n != 0;
  }
}

} // namespace

void start_console(bool translate_keys) { translating = translate_keys; }

bool console_output_failed() { return output_failed; }

void console_out(uint8_t c) {
  if (output_failed)
    return;
  for (;;) {
    const ssize_t n = write(STDOUT_FILENO, &c, 1);
    if (n == 1)
      return;
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN) {
      wait_for(STDOUT_FILENO, POLLOUT, -1);
      continue;
    }
    // Nobody sees the screen any more, so the operator's keys mean nothing:
    // the next key read ends the program as at the end of input.
    output_failed = true;
    return;
  }
}

uint8_t console_in() {
  for (;;) {
    if (output_failed)
      end_of_input();
    if (next_waiting < waiting.count)
      return waiting.bytes[next_waiting++];
    waiting.count = 0;
    next_waiting = 0;
    uint8_t byte;
    if (!translating) {
      if (!read_byte(byte))
        end_of_input();
      return byte;
    }
    if (decoder.pending() && !byte_arrives(escape_timeout_ms)) {
      decoder.expire(waiting);
      continue;
    }
    if (!read_byte(byte)) {
      if (!decoder.pending())
        end_of_input();
      // The keys typed before the end still count.
      decoder.expire(waiting);
      continue;
    }
    decoder.feed(byte, waiting);
  }
}
