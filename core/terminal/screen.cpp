#include "core/terminal/screen.h"

#include "platform/services.h"
#include "core/terminal/number_format.h"

namespace {

// Parameter text of the attribute sequence and its running length, set
// afresh by every set_attributes call that writes a sequence.
char attr_params[12];
int16_t attr_length;

void append_params(const char *piece) {
  uint16_t at = static_cast<uint16_t>(attr_length);
  while (*piece)
    attr_params[at++] = *piece++;
  attr_params[at] = 0;
}

} // namespace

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
  static const char *const pieces[4] = {";1m", ";4m", ";5m", ";7m"};
  attr_length = 0;
  attr_params[0] = 0;
  append_params("0m");
  for (uint16_t bit = 0; bit < 4; ++bit) {
    if ((flags & (1u << bit)) == 0)
      continue;
    // Cut the text built so far before its final "m" (the first cut drops
    // the whole "0m"), then append this bit's parameter.
    attr_params[attr_length] = 0;
    append_params(pieces[bit]);
    attr_length = static_cast<int16_t>(attr_length + 2);
  }
  emit_control(attr_params);
}

void put_text(int16_t row, int16_t column, const char *text, uint16_t flags) {
  goto_rc(row, column);
  set_attributes(flags);
  while (*text)
    write_char(static_cast<uint8_t>(*text++));
  set_attributes(attr_reset);
}

void clear_line(int16_t row) {
  goto_rc(row, 0);
  for (int16_t i = 0; i < screen_columns; ++i)
    write_char(' ');
}
