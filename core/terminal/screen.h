// Screen output through ECMA-48 control sequences, one console call per
// character. Rows and columns are 0-based; only goto_rc adds the console's 1.
// They and the flags are plain ints, as in the rest of core/terminal: the
// real-mode code computes in 32-bit registers, where a 16-bit argument costs
// a sign or zero extension at every call.
#pragma once

#include <stdint.h>

// The editor's screen, also as the hosted program keeps and checks it.
constexpr int screen_rows = 24;
constexpr int screen_columns = 80;

// Display attribute flags; only the low 8 bits count.
constexpr unsigned attr_none = 0x00;
constexpr unsigned attr_bold = 0x01;
constexpr unsigned attr_underline = 0x02;
constexpr unsigned attr_blink = 0x04;
constexpr unsigned attr_reverse = 0x08;
constexpr unsigned attr_message = attr_blink | attr_reverse; // every message
constexpr unsigned attr_reset = 0x80;
// The select-graphic-rendition parameter of each of the four attribute bits
// above, from bit 0: bold, underline, blink, reverse.
constexpr unsigned attr_bit_count = 4;
constexpr char attr_parameters[attr_bit_count] = {'1', '4', '5', '7'};

// One character, reduced to 7 bits, so 0xFF (a key request) never goes out.
void write_char(uint8_t c);
// ESC, "[", then the parameter text.
void emit_control(const char *params);
void goto_rc(int row, int column);
void set_attributes(unsigned flags);
// The characters of a text; returns how many they are.
int write_text(const char *text);
// Position, attributes (if any), the text, then always the reset sequence;
// returns how many columns the text took.
int put_text(int row, int column, const char *text, unsigned flags);
// Cursor to column 0 of the row, then 80 blanks.
void clear_line(int row);
