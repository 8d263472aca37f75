#include "core/terminal/screen.h"

#include "core/terminal/stored_text.h"
#include "core/terminal/text_builder.h"
#include "platform/services.h"

void write_char(uint8_t c) { console_out(static_cast<uint8_t>(c & 0x7F)); }

void emit_control(const char *params) {
  write_char(0x1B);
  write_char('[');
  while (*params)
    write_char(static_cast<uint8_t>(*params++));
}

void goto_rc(int16_t row, int16_t column) {
  char work[10];
  text_builder params(work, sizeof work);
  params.put_signed(row + 1);
  params.put_char(';');
  params.put_signed(column + 1);
  params.put_char('f');
  emit_control(work);
}

void set_attributes(uint16_t flags) {
  if ((flags & 0xFF) == 0)
    return;
  // Each set bit of bold, underline, blink and reverse adds its parameter
  // after a semicolon: the empty first parameter resets, so attributes never
  // add up across calls. Without any of them the sequence is the reset "0m".
  static const char parameters[4] = {'1', '4', '5', '7'};
  emit_control("");
  bool any = false;
  for (uint16_t bit = 0; bit < 4; ++bit) {
    if ((flags & (1u << bit)) == 0)
      continue;
    write_char(';');
    write_char(parameters[bit]);
    any = true;
  }
  if (!any)
    write_char('0');
  write_char('m');
}

void put_text(int16_t row, int16_t column, const char *text, uint16_t flags) {
  goto_rc(row, column);
  set_attributes(flags);
  while (*text)
    write_char(static_cast<uint8_t>(*text++));
  set_attributes(attr_reset);
}

namespace {

// Writes the characters byte c of a stored text stands for; returns how
// many.
int16_t write_piece(uint8_t c) {
  if (c < first_piece) {
    write_char(c);
    return 1;
  }
  const uint8_t *halves = piece_halves.halves[c - first_piece];
  return static_cast<int16_t>(write_piece(halves[0]) + write_piece(halves[1]));
}

} // namespace

int16_t write_stored(const char *stored) {
  int16_t n = 0;
  while (*stored)
    n = static_cast<int16_t>(n + write_piece(static_cast<uint8_t>(*stored++)));
  return n;
}

int16_t put_stored(int16_t row, int16_t column, const char *stored, uint16_t flags) {
  goto_rc(row, column);
  set_attributes(flags);
  int16_t n = write_stored(stored);
  set_attributes(attr_reset);
  return n;
}

void clear_line(int16_t row) {
  goto_rc(row, 0);
  for (int16_t i = 0; i < screen_columns; ++i)
    write_char(' ');
}
