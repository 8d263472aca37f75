#include "core/terminal/screen.h"

#include "platform/services.h"

void write_char(uint8_t c) { console_out(static_cast<uint8_t>(c & 0x7F)); }

void emit_control(const char *params) {
  write_char(0x1B);
  write_char('[');
  while (*params)
    write_char(static_cast<uint8_t>(*params++));
}

namespace {

// A row or column number (never negative) in decimal, without leading
// zeros, written as it is made.
void write_decimal(unsigned n) {
  if (n >= 10)
    write_decimal(n / 10);
  write_char(static_cast<uint8_t>('0' + n % 10));
}

} // namespace

void goto_rc(int row, int column) {
  emit_control("");
  write_decimal(static_cast<unsigned>(row + 1));
  write_char(';');
  write_decimal(static_cast<unsigned>(column + 1));
  write_char('f');
}

void set_attributes(unsigned flags) {
  if ((flags & 0xFF) == 0)
    return;
  // Each set bit of bold, underline, blink and reverse adds its parameter
  // after a semicolon: the empty first parameter resets, so attributes never
  // add up across calls. Without any of them the sequence is the reset "0m".
  emit_control("");
  bool any = false;
  for (unsigned bit = 0; bit < attr_bit_count; ++bit) {
    if ((flags & (1u << bit)) == 0)
      continue;
    write_char(';');
    write_char(attr_parameters[bit]);
    any = true;
  }
  if (!any)
    write_char('0');
  write_char('m');
}

int write_text(const char *text) {
  int n = 0;
  while (text[n])
    write_char(static_cast<uint8_t>(text[n++]));
  return n;
}

int put_text(int row, int column, const char *text, unsigned flags) {
  goto_rc(row, column);
  set_attributes(flags);
  int n = write_text(text);
  set_attributes(attr_reset);
  return n;
}

void clear_line(int row) {
  goto_rc(row, 0);
  for (int i = 0; i < screen_columns; ++i)
    write_char(' ');
}
