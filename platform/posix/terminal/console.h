// Console input and output on standard input and output. Descriptors 0, 1
// and 2 are the console and the channel for messages; an image or the log
// must never get one of them.
#pragma once

#include <stdint.h>

// translate_keys: standard input is a terminal in raw mode, whose escape
// sequences are turned into PC key bytes (ESCDELAY sets how long an ESC
// waits for the rest). Otherwise every byte is passed on as it comes. When
// standard output is a terminal, the screen is kept for drawing it again
// (screen_keeper.h).
void start_console(bool translate_keys);

// A scripted session: `next_key` answers in place of the keyboard, and every
// console byte goes to `shown` instead of standard output, which stays
// untouched: the bytes collected before each key (or a full buffer of them)
// in one call. Standard input is never read.
void start_scripted_console(uint8_t (*next_key)(), void (*shown)(const uint8_t *, int));

// Whether a write to standard output has failed.
bool console_output_failed();

// Writes out the console bytes collected so far. Reading a key does this
// first; the program calls it before it ends. Safe to call from a signal
// handler.
void flush_console();

// Opens /dev/null on each of standard input, output and error that is
// closed, so that the next file opened cannot take its number. A closed
// standard input then reads as ended. Returns false when /dev/null cannot be
// opened.
bool open_standard_descriptors();
