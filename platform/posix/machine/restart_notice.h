// The hosted program cannot restart the machine after a ZAN move: a person
// at a terminal is told in one line what a PC would do now.
#pragma once

// The editor asked for the restart.
void note_restart();
bool restart_noted();

// After the terminal is restored, when standard error is a terminal: one
// line there when a restart was asked for (the boot sectors were written),
// or when one was pending (`pending`) but a leaving write failed, so that
// nothing restarted. Standard output is not touched. `screen`: the reason
// for a failed write was shown on the screen; otherwise standard error
// tells it after this line.
void tell_restart(bool pending, bool screen = true);
