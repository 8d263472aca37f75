#include "platform/posix/terminal/console.h"

#include "core/editor/program.h"
#include "platform/posix/machine/machine_services.h"
#include "platform/posix/terminal/keyboard.h"
#include "platform/posix/terminal/screen_keeper.h"
#include "platform/posix/terminal/terminal_mode.h"
#include "platform/services.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

namespace {

bool translating = false;
int escape_wait = default_escape_wait_ms;
bool keeping_screen = false; // standard output is a terminal
// Neither a scripted session nor a kept screen: a byte only goes into the
// buffer (the editor sends every byte of a screen by itself).
bool buffer_only = true;
uint8_t (*scripted_key)() = nullptr;
void (*scripted_screen)(const uint8_t *, int) = nullptr;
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
// A scripted session's bytes, bound for its watcher rather than a terminal.
uint8_t scripted_output[output_size];
int scripted_used = 0;
escape_decoder decoder;
key_bytes waiting; // keys decoded but not yet given to the editor
int next_waiting = 0;

// Standard input has ended before the operator left: nothing more is shown
// or written.
[[noreturn]] void end_of_input() {
  restore_terminal();
  exit(exit_console_ended);
}

void wait_for(int fd, short events, int timeout_ms) {
  struct pollfd p = {fd, events, 0};
  poll(&p, 1, timeout_ms);
}

// Writes all of it, again after a short write; a failed write ends all
// output.
void write_out(const uint8_t *bytes, int count) {
  int sent = 0;
  while (sent < count && !output_failed) {
    const ssize_t n = write(STDOUT_FILENO, bytes + sent, static_cast<size_t>(count - sent));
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
}

// Waits until standard input has a byte (or its end, or a hangup) or the
// time has passed (-1: no limit); false when the time has passed. The
// screen is drawn again meanwhile whenever that is asked for.
bool input_within(int timeout_ms) {
  // Without a limit the clock is not read at all.
  struct timespec start = {0, 0};
  if (timeout_ms >= 0)
    clock_gettime(CLOCK_MONOTONIC, &start);
  struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {screen_event_fd(), POLLIN, 0}};
  for (;;) {
    int left = timeout_ms;
    if (timeout_ms >= 0) {
      const long passed = milliseconds_since(start);
      left = passed >= timeout_ms ? 0 : timeout_ms - static_cast<int>(passed);
    }
    const int n = poll(p, 2, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return true; // the read tells what is wrong
    if (n == 0)
      return false;
    if (p[1].revents != 0) {
      const uint8_t *bytes = nullptr;
      write_out(bytes, screen_update(bytes));
    }
    if (p[0].revents != 0)
      return true;
  }
}

// Reads one byte; false at the end of input or on a read error (a terminal
// that went away).
bool read_byte(uint8_t &byte) {
  for (;;) {
    input_within(-1);
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1)
      return true;
    // EAGAIN: a non-blocking standard input with nothing yet; the wait
    // above holds until there is.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    return false;
  }
}

} // namespace

void start_console(bool translate_keys) {
  translating = translate_keys;
  escape_wait = escape_wait_ms(getenv("ESCDELAY"));
  keeping_screen = keep_screen();
  buffer_only = !keeping_screen && scripted_screen == nullptr;
}

void start_scripted_console(uint8_t (*next_key)(), void (*shown)(const uint8_t *, int)) {
  scripted_key = next_key;
  scripted_screen = shown;
  buffer_only = !keeping_screen && scripted_screen == nullptr;
}

bool console_output_failed() { return output_failed != 0; }

void flush_console() {
  // A signal that ends the program in the middle of a flush leaves the rest
  // unwritten, as a blocked write would; writing it again from the handler
  // could repeat bytes the kernel has already taken.
  if (flushing)
    return;
  // A scripted session's screen goes to its watcher, a buffer at a time.
  if (scripted_screen != nullptr) {
    scripted_screen(scripted_output, scripted_used);
    scripted_used = 0;
    return;
  }
  flushing = 1;
  // While the window is too small the bytes are only kept in the screen
  // image; the screen drawn again when it is large enough shows them.
  if (!screen_hidden())
    write_out(output, output_used);
  output_used = 0;
  flushing = 0;
}

// Every other case of console_out, apart so that the common one needs no
// frame.
[[gnu::noinline]] static void console_out_slowly(uint8_t c) {
  // No signal handler flushes a scripted session's bytes.
  if (scripted_screen != nullptr) {
    if (scripted_used == output_size)
      flush_console();
    scripted_output[scripted_used++] = c;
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
  __atomic_signal_fence(__ATOMIC_RELEASE);
  output_used = used + 1;
  if (keeping_screen)
    screen_byte(c);
}

void console_out(uint8_t c) {
  const int used = output_used;
  if (buffer_only && used < output_size) {
    output[used] = c;
    // The byte is in place before a signal handler can count it.
    __atomic_signal_fence(__ATOMIC_RELEASE);
    output_used = used + 1;
    return;
  }
  console_out_slowly(c);
}

uint8_t console_in() {
  if (scripted_key != nullptr) {
    flush_console();
    return scripted_key();
  }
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
    if (decoder.pending() && !input_within(escape_wait)) {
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

bool open_standard_descriptors() {
  // One look at all three: poll marks a descriptor that is not open with
  // POLLNVAL (asked for nothing else, it does not wait).
  struct pollfd p[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const bool polled = poll(p, 3, 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    const bool closed =
        polled ? (p[fd].revents & POLLNVAL) != 0 : fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    if (!closed)
      continue;
    // The lowest free number: fd itself, since those below it are open.
    const int null_fd = open("/dev/null", O_RDWR | O_NOCTTY);
    if (null_fd != fd) {
      if (null_fd >= 0)
        close(null_fd);
      return false;
    }
  }
  return true;
}
