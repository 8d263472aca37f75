/*
 * Reads the window size from the kernel and refuses only a size that is known and too small.
 */
#include "platform/posix/terminal/terminal_size.h"

#include "platform/posix/text/messages.h"

#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

bool terminal_size(int fd, int &rows, int &columns) {
  struct winsize size = {};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return false;
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

// One short side is enough: 200 columns by 23 rows is too small.
bool too_small(int rows, int columns) { return rows < needed_rows || columns < needed_columns; }

int refuse_small_terminal() {
  int rows = 0, columns = 0;
  // The size must be known first: a failed query leaves both at 0, which would count as too small.
  if (!terminal_size(STDOUT_FILENO, rows, columns) || !too_small(rows, columns))
    return 0;
  tell("the terminal has %d columns and %d rows; the editor needs %d columns and %d rows", columns,
       rows, needed_columns, needed_rows);
  return 2;
}
