#include "platform/posix/terminal/screen_keeper.h"

#include "core/editor/program.h"
#include "core/terminal/screen.h"
#include "core/terminal/text_builder.h"
#include "platform/posix/terminal/screen_image.h"
#include "platform/posix/text/messages.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool kept = false;
screen_image image;
// Written by the signal handlers, read by the one waiting for a key: the
// screen is drawn there, never in a handler, so the image is only ever
// touched by the program's own flow.
int event_pipe[2] = {-1, -1};
volatile sig_atomic_t hidden = 0;
uint8_t update[screen_image::repaint_capacity];

void wake() {
  const int saved_errno = errno;
  // A full pipe already holds a wake-up.
  if (event_pipe[1] >= 0)
    (void)!write(event_pipe[1], "", 1);
  errno = saved_errno;
}

void size_changed(int) { wake(); }

// Another process group has the terminal (the program was sent to the
// background): what it shows is not ours to draw.
bool in_foreground() {
  const pid_t foreground = tcgetpgrp(STDOUT_FILENO);
  return foreground <= 0 || foreground == getpgrp();
}

// The one line shown in place of the screen, cut to the window's width so
// that it never wraps.
int too_small_line(int rows, int columns) {
  text_builder line(reinterpret_cast<char *>(update), sizeof update);
  line.put_text("\x1b[0m\x1b[2J\x1b[1;1f");
  const int start = line.length;
  line.put_text("zantype needs ");
  line.put_signed(screen_columns);
  line.put_char('x');
  line.put_signed(screen_rows);
  line.put_text(", the terminal is ");
  line.put_signed(columns);
  line.put_char('x');
  line.put_signed(rows);
  int length = line.length;
  if (length - start > columns - 1)
    length = start + (columns > 1 ? columns - 1 : 0);
  return length;
}

} // namespace

bool keep_screen() {
  if (kept || !isatty(STDOUT_FILENO) || pipe2(event_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    return kept;
  int rows = 0, columns = 0;
  if (terminal_size(STDOUT_FILENO, rows, columns) && !too_small(rows, columns))
    image.set_terminal_size(rows, columns);
  kept = true;
  struct sigaction action = {};
  action.sa_handler = size_changed;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
  return true;
}

void screen_byte(uint8_t byte) { image.feed(byte); }

bool screen_hidden() { return hidden != 0; }

void screen_wanted_again() { wake(); }

int screen_event_fd() { return event_pipe[0]; }

int screen_update(const uint8_t *&out) {
  uint8_t drained[64];
  while (read(event_pipe[0], drained, sizeof drained) > 0) {
  }
  out = update;
  if (!in_foreground())
    return 0;
  int rows = 0, columns = 0;
  const bool known = terminal_size(STDOUT_FILENO, rows, columns);
  if (known && too_small(rows, columns)) {
    hidden = 1;
    return too_small_line(rows, columns);
  }
  // The size the editor's bytes were followed at while the window was too
  // small is the last one large enough.
  if (known)
    image.set_terminal_size(rows, columns);
  hidden = 0;
  return image.repaint(update);
}

bool terminal_size(int fd, int &rows, int &columns) {
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return false;
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

bool too_small(int rows, int columns) { return rows < screen_rows || columns < screen_columns; }

exit_status refuse_small_terminal() {
  int rows = 0, columns = 0;
  if (!terminal_size(STDOUT_FILENO, rows, columns) || !too_small(rows, columns))
    return exit_normal;
  tell("the terminal has %d columns and %d rows; the editor needs %d columns and %d rows", columns,
       rows, screen_columns, screen_rows);
  return exit_refused;
}
