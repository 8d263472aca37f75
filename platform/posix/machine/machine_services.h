// The machine services of platform/services.h that are neither disk nor
// console: the unit driver's stand-in, the extended error of the last
// failed call, and the restart, which the hosted program cannot make.
#pragma once

#include "platform/services.h"

struct timespec;

// Milliseconds of the monotonic clock since `start` (taken with
// clock_gettime(CLOCK_MONOTONIC)): the key wait's and the lock wait's clock.
long milliseconds_since(const struct timespec &start);

// 0: no unit driver, every probe is refused. Otherwise 'A'..'Z'.
void set_unit_letter(char letter);

// The extended error of the last failed call, as get_extended_error gives it.
void set_extended_error(const extended_error &error);

// send_control_data and restart_machine as a run makes them for real (a
// rehearsal holds them instead, rehearsal.h): the unit driver's stand-in
// logs each mode switch, and the restart is logged and noted.
void log_mode_switch(uint8_t drive, const uint8_t *data, uint16_t count);
void note_restart();

// Whether the editor asked for the restart (outside a rehearsal).
bool restart_noted();

// A person at a terminal is told in one line what a PC would do now: after
// the terminal is restored, when standard error is a terminal and a restart
// was asked for (the boot sectors were written). Standard output is not
// touched.
void tell_restart();
