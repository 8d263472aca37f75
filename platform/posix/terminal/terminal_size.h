// The size of the terminal on standard output, and the refusal to start on
// one too small for the editor's 80x24 screen.
#pragma once

constexpr int needed_rows = 24;
constexpr int needed_columns = 80;

// The size of the terminal at fd. False when fd is no terminal or the
// terminal does not know its size (a pseudo-terminal nobody sized reports
// 0x0): nothing can be told then, and nothing is refused.
bool terminal_size(int fd, int &rows, int &columns);

// Whether a known size is below 80x24.
bool too_small(int rows, int columns);

// Before anything is opened: 2, with a message on standard error naming
// the size found and the size needed, when standard output is a terminal
// smaller than 80x24; 0 otherwise.
int refuse_small_terminal();
