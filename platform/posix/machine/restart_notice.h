// The hosted program cannot restart the machine after a ZAN move: a person
// at a terminal is told in one line what a PC would do now.
#pragma once

// The editor asked for the restart.
void note_restart();
bool restart_noted();

// After the terminal is restored, when standard error is a terminal and a
// restart was asked for (the boot sectors were written): one line there.
// Standard output is not touched.
void tell_restart();
