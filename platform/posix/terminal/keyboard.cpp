#include "platform/posix/terminal/keyboard.h"

#include "core/terminal/prompt.h"

namespace {

constexpr uint8_t esc = 0x1B;

void extended(uint8_t code, key_bytes &out) {
  out.add(0);
  out.add(code);
}

// ESC [ n ~ : the keys of the editing block and the function keys.
int tilde_key(int n) {
  switch (n) {
  case 1:
  case 7:
    return scan_code::home;
  case 2:
    return scan_code::insert;
  case 3:
    return scan_code::del;
  case 4:
  case 8:
    return scan_code::end;
  case 5:
    return scan_code::page_up;
  case 6:
    return scan_code::page_down;
  case 11:
  case 12:
  case 13:
  case 14:
  case 15:
    return scan_code::f1 + (n - 11);
  case 17:
  case 18:
  case 19:
  case 20:
  case 21:
    return scan_code::f1 + 5 + (n - 17);
  default:
    return -1;
  }
}

// A final letter after ESC [ or ESC O, whatever the modifier parameters.
int letter_key(uint8_t letter) {
  switch (letter) {
  case 'A':
    return scan_code::up;
  case 'B':
    return scan_code::down;
  case 'C':
    return scan_code::right;
  case 'D':
    return scan_code::left;
  case 'H':
    return scan_code::home;
  case 'F':
    return scan_code::end;
  case 'P':
  case 'Q':
  case 'R':
  case 'S':
    return scan_code::f1 + (letter - 'P');
  case 'Z':
    return scan_code::shift_tab;
  default:
    return -1;
  }
}

bool is_parameter(uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool is_final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

} // namespace

void escape_decoder::feed(uint8_t byte, key_bytes &out) {
  if (!in_sequence_) {
    if (byte == esc) {
      in_sequence_ = true;
      overlong_ = false;
      length_ = 0;
    } else if (byte == 0x7F) {
      out.add(8); // the terminal's backspace key
    } else {
      out.add(byte);
    }
    return;
  }
  if (length_ == 0) {
    if (byte == '[' || byte == 'O') {
      collected_[length_++] = byte;
      return;
    }
    // ESC and a key typed with it: the ESC alone, then that key.
    give_up(out);
    feed(byte, out);
    return;
  }
  // ESC [ [ A .. ESC [ [ E: the function keys F1 to F5 of the Linux console.
  if (length_ == 1 && collected_[0] == '[' && byte == '[') {
    collected_[length_++] = byte;
    return;
  }
  if (length_ == 2 && collected_[1] == '[') {
    if (byte >= 'A' && byte <= 'E') {
      in_sequence_ = false;
      extended(static_cast<uint8_t>(scan_code::f1 + (byte - 'A')), out);
      return;
    }
  } else if (is_parameter(byte)) {
    // An overlong sequence is still read to its end, then dropped.
    if (length_ < max_length)
      collected_[length_++] = byte;
    else
      overlong_ = true;
    return;
  } else if (is_final(byte)) {
    finish(byte, out);
    return;
  }
  // Not a sequence after all: what came goes on as typed.
  give_up(out);
  feed(byte, out);
}

void escape_decoder::expire(key_bytes &out) {
  if (in_sequence_)
    give_up(out);
}

void escape_decoder::give_up(key_bytes &out) {
  in_sequence_ = false;
  out.add(esc);
  for (int i = 0; i < length_; ++i)
    out.add(collected_[i]);
  length_ = 0;
}

void escape_decoder::finish(uint8_t final_byte, key_bytes &out) {
  in_sequence_ = false;
  // The first parameter, when there is one: ESC [ 1 ; 5 A is a modified
  // cursor key, ESC [ 1 5 ~ the key F5.
  int first = -1;
  bool plain = !overlong_; // parameters are digits and semicolons only
  for (int i = 1; i < length_; ++i) {
    const uint8_t b = collected_[i];
    if (b == ';') {
      if (first < 0)
        first = 1;
      break;
    }
    if (b < '0' || b > '9') {
      plain = false;
      break;
    }
    first = (first < 0 ? 0 : first * 10) + (b - '0');
    if (first > 999) {
      plain = false;
      break;
    }
  }
  length_ = 0;
  if (!plain)
    return; // a sequence no key of a PC keyboard stands for
  int code = -1;
  if (final_byte == '~')
    code = collected_[0] == '[' ? tilde_key(first) : -1;
  else if (collected_[0] == 'O' && final_byte == 'M')
    code = 0x100 | key_return; // keypad ENTER in application mode
  else
    code = letter_key(final_byte);
  if (code < 0)
    return;
  if (code & 0x100)
    out.add(static_cast<uint8_t>(code & 0xFF));
  else
    extended(static_cast<uint8_t>(code), out);
}

int escape_wait_ms(const char *escdelay) {
  if (escdelay == nullptr || *escdelay == '\0')
    return default_escape_wait_ms;
  int ms = 0;
  for (const char *p = escdelay; *p != '\0'; ++p) {
    // Nine digits at most: over 11 days, and within what poll takes.
    if (*p < '0' || *p > '9' || p - escdelay == 9)
      return default_escape_wait_ms;
    ms = ms * 10 + (*p - '0');
  }
  return ms;
}
