// The hosted program cannot restart the machine after a ZAN move: a person
// at a terminal is told in one line what a PC would do now.
#pragma once

#include <stdint.h>

// Every sector write, as it ended: the last one of each disk is what the
// disk holds.
void note_sector_write(uint8_t drive, bool ok);

// The editor asked for the restart.
void note_restart();

// After the terminal is restored: when a restart was asked for and standard
// error is a terminal, one line there, saying whether the boot sectors were
// written. Standard output is not touched.
void tell_restart();
