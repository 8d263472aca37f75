// Screen output through ECMA-48 control sequences, one console call per
// character. Rows and columns are 0-based; only goto_rc adds the console's 1.
#pragma once

#include <stdint.h>

// Display attribute flags; only the low 8 bits count.
constexpr uint16_t attr_none = 0x00;
constexpr uint16_t attr_bold = 0x01;
constexpr uint16_t attr_underline = 0x02;
constexpr uint16_t attr_blink = 0x04;
constexpr uint16_t attr_reverse = 0x08;
constexpr uint16_t attr_message = attr_blink | attr_reverse; // every message
constexpr uint16_t attr_reset = 0x80;

constexpr int16_t screen_columns = 80;

// One character, reduced to 7 bits, so 0xFF (a key request) never goes out.
void write_char(uint8_t c);
// ESC, "[", then the parameter text.
void emit_control(const char *params);
void goto_rc(int16_t row, int16_t column);
void set_attributes(uint16_t flags);
// Position, attributes (if any), the text, then always the reset sequence.
void put_text(int16_t row, int16_t column, const char *text, uint16_t flags);
// The characters of a text stored in pieces (core/terminal/stored_text.h);
// returns how many they are.
int16_t write_stored(const char *stored);
// put_text for a stored text; returns how many columns it took.
int16_t put_stored(int16_t row, int16_t column, const char *stored, uint16_t flags);
// Cursor to column 0 of the row, then 80 blanks.
void clear_line(int16_t row);
