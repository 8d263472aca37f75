#include "core/terminal/prompt.h"

#include "core/terminal/line_buffer.h"
#include "core/terminal/screen.h"
#include "core/terminal/text_builder.h"
#include "platform/services.h"

namespace {

constexpr uint8_t key_backspace = 8;
constexpr uint8_t key_ctrl_c = 3;

// The held text read as a decimal number, capped at largest_typed_number.
int decimal_value(const char *digits) {
  int32_t value = 0;
  for (; *digits; ++digits) {
    value = value * 10 + (*digits - '0');
    if (value > largest_typed_number)
      return largest_typed_number;
  }
  return static_cast<int>(value);
}

// numeric: digits up to RETURN, read as a number; single_key: the first
// accepted key is the whole answer.
enum class answer_mode : uint8_t { numeric, single_key };

int read_answer(int row, int column, const char *prompt, unsigned flags, int message_row,
                answer_mode mode) {
  int input_column = column + put_text(row, column, prompt, flags) + 1;
  goto_rc(row, input_column);

  bool numeric = mode == answer_mode::numeric;
  unsigned held = 0;
  uint8_t key;
  for (;;) {
    // RETURN, backspace and Ctrl-C are recognised by the whole byte; only
    // what is stored and echoed is reduced to 7 bits.
    key = console_in();
    if (key == key_return)
      break;
    if (key == key_backspace) {
      if (held > 0) {
        --held;
        write_text("\b \b"); // back, blank, back
      }
      continue;
    }
    if (key == key_ctrl_c)
      return 0;
    if (numeric && (key < '0' || key > '9'))
      continue;
    // A 50th character would not fit with the terminating zero: it is
    // dropped like a key that is not accepted.
    if (held >= line_buffer_size - 1)
      continue;
    uint8_t stored = static_cast<uint8_t>(key & 0x7F);
    line_buffer[held++] = static_cast<char>(stored);
    write_char(stored);
    if (!numeric)
      break;
  }

  clear_line(message_row);
  if (key == key_return && held == 0)
    return -1;
  line_buffer[held] = 0;
  if (numeric)
    return decimal_value(line_buffer);
  // A stored zero byte leaves no character to convert: the answer keeps its
  // starting value, the input column, which no caller accepts.
  int answer = input_column;
  if (line_buffer[0] != 0)
    answer = static_cast<uint8_t>(line_buffer[0]);
  return answer;
}

} // namespace

int ask_number(int row, int column, const char *prompt, unsigned flags, int message_row) {
  return read_answer(row, column, prompt, flags, message_row, answer_mode::numeric);
}

int ask_key(int row, int column, const char *prompt, unsigned flags, int message_row) {
  uint8_t low = static_cast<uint8_t>(
      read_answer(row, column, prompt, flags, message_row, answer_mode::single_key) & 0xFF);
  if (low == 0xFF)
    return 0;
  return static_cast<int8_t>(low);
}
