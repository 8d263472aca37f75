#include "platform/posix/console.h"

#include "platform/posix/keyboard.h"
#include "platform/posix/terminal_mode.h"
#include "platform/services.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

namespace {

bool translating = false;
uint8_t (*scripted_key)() = nullptr;
void (*scripted_screen)(uint8_t) = nullptr;
volatile sig_atomic_t output_failed = 0;

// The console bytes wait here until the program reads a key or ends, so
// that a screen update goes out in one write rather than one per
// character (over a slow link each write is a round of the terminal). A
// whole 32-row listing with its prompt is under 2 KB.
constexpr int output_size = 4096;
uint8_t output[output_size];
// A signal handler may flush too: it sees the bytes counted so far, and
// none of a flush it interrupts.
volatile sig_atomic_t output_used = 0;
volatile sig_atomic_t flushing = 0;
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

void start_scripted_console(uint8_t (*next_key)(), void (*shown)(uint8_t)) {
  scripted_key = next_key;
  scripted_screen = shown;
}

bool console_output_failed() { return output_failed != 0; }

void flush_console() {
  // A signal that ends the program in the middle of a flush leaves the rest
  // unwritten, as a blocked write would; writing it again from the handler
  // could repeat bytes the kernel has already taken.
  if (flushing)
    return;
  flushing = 1;
  const int used = output_used;
  int sent = 0;
  while (sent < used && !output_failed) {
    const ssize_t n = write(STDOUT_FILENO, output + sent, static_cast<size_t>(used - sent));
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN) {
      wait_for(STDOUT_FILENO, POLLOUT, -1);
      continue;
    }
    // Nobody sees the screen any more, so the operator's keys mean nothing:
    // the next key read ends the program as at the end of input.
    output_failed = 1;
  }
  output_used = 0;
  flushing = 0;
}

void console_out(uint8_t c) {
  if (scripted_screen != nullptr) {
    scripted_screen(c);
    return;
  }
  // After a failed write the bytes still collect; the next flush drops them.
  const int used = output_used;
  if (used == output_size) {
    flush_console();
    console_out(c);
    return;
  }
  output[used] = c;
  // The byte is in place before a signal handler can count it.
  std::atomic_signal_fence(std::memory_order_release);
  output_used = used + 1;
}

uint8_t console_in() {
  if (scripted_key != nullptr)
    return scripted_key();
  // What the operator answers to must be on the screen first.
  flush_console();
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
