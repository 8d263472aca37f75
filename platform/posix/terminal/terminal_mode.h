// Raw mode of a terminal on standard input, and its restoration on every
// way out of the program: normal end, end of input, and every signal that
// ends it. A stop (SIGTSTP, SIGTTIN, SIGTTOU) restores the terminal too, and
// SIGCONT in the foreground takes raw mode again and asks for the screen to
// be drawn again.
#pragma once

// When standard input is a terminal: saves its settings and switches it to
// raw mode (no echo, no signals, no line editing, RETURN arrives as 13).
// Returns whether raw mode is on. Installs the restoring signal handlers
// and the exit handler first in either case; they call `flush` (the
// console's) before the terminal changes hands, so that the screen is as
// the editor drew it.
bool enter_raw_mode(void (*flush)());

// Puts the saved settings back. Safe to call more than once and from a
// signal handler.
void restore_terminal();
