// The editor's screen kept for drawing it again when the terminal has lost
// it: after a stop (the shell wrote over it) and after a resize (a window
// too small shows one line in its place, and the screen comes back when the
// window is large enough again). Kept only when standard output is a
// terminal; otherwise every call here does nothing. And the size of the
// terminal on standard output, with the refusal to start on one too small
// for the editor's 80x24 screen.
#pragma once

#include "core/editor/program.h"

#include <stdint.h>

// Starts keeping the screen when standard output is a terminal, and
// follows its size from then on (SIGWINCH). Returns whether it does.
bool keep_screen();

// One console byte, as the terminal receives it; only while the screen is
// kept.
void screen_byte(uint8_t byte);

// The window is too small: the console bytes are kept here but not sent,
// until the screen is drawn again. Safe to call from a signal handler.
bool screen_hidden();

// Asks for the whole screen to be drawn again: the terminal has been given
// back to the program (SIGCONT). Safe to call from a signal handler.
void screen_wanted_again();

// A descriptor that becomes readable when the screen is to be drawn again
// (-1 when no screen is kept); the one waiting for a key polls it.
int screen_event_fd();

// What the terminal is to be sent now that the event descriptor was
// readable: the whole screen, or the line saying the window is too small;
// nothing while another process group has the terminal (its SIGCONT on
// coming back asks again). Returns how many bytes of *out to write.
int screen_update(const uint8_t *&out);

// The size of the terminal at fd. False when fd is no terminal or the
// terminal does not know its size (a pseudo-terminal nobody sized reports
// 0x0): nothing can be told then, and nothing is refused.
bool terminal_size(int fd, int &rows, int &columns);

// Whether a known size is below 80x24.
bool too_small(int rows, int columns);

// Before anything is opened: a refusal, with a message on standard error
// naming the size found and the size needed, when standard output is a
// terminal smaller than 80x24; exit_normal otherwise.
exit_status refuse_small_terminal();
