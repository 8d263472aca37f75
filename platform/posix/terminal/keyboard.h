// Turns what a terminal sends for its keys into what a PC keyboard gives
// through the DOS console: cursor and function keys as a zero byte followed
// by the key's scan code, the backspace key as 8. A lone ESC is told from
// the start of a sequence by the time that passes before the next byte.
#pragma once

#include <stdint.h>

// PC scan codes of the extended keys.
namespace scan_code {
constexpr uint8_t shift_tab = 0x0F;
constexpr uint8_t f1 = 0x3B; // F1..F10 are 0x3B..0x44
constexpr uint8_t home = 0x47;
constexpr uint8_t up = 0x48;
constexpr uint8_t page_up = 0x49;
constexpr uint8_t left = 0x4B;
constexpr uint8_t right = 0x4D;
constexpr uint8_t end = 0x4F;
constexpr uint8_t down = 0x50;
constexpr uint8_t page_down = 0x51;
constexpr uint8_t insert = 0x52;
constexpr uint8_t del = 0x53;
} // namespace scan_code

// The key bytes that one step of the decoder hands on.
struct key_bytes {
  static constexpr int capacity = 24;
  uint8_t bytes[capacity];
  int count = 0;
  void add(uint8_t b) {
    if (count < capacity)
      bytes[count++] = b;
  }
};

class escape_decoder {
public:
  // One byte from the terminal.
  void feed(uint8_t byte, key_bytes &out);
  // No byte followed within the timeout (or input ended): what has been
  // collected was no sequence and goes on as typed, a lone ESC as 27.
  void expire(key_bytes &out);
  // In the middle of a possible sequence: the next byte is to be waited for
  // only a short time.
  bool pending() const { return in_sequence_; }

private:
  void finish(uint8_t final_byte, key_bytes &out);
  void give_up(key_bytes &out);

  static constexpr int max_length = 16;
  bool in_sequence_ = false;
  bool overlong_ = false;
  uint8_t collected_[max_length]; // the bytes after ESC
  int length_ = 0;
};

// How long a byte after ESC may take to count as part of a sequence: a
// second, long enough for a key's bytes split over a slow link, unless the
// environment's ESCDELAY gives the milliseconds (as it does for curses
// programs). A setting that is no plain decimal number counts as none.
constexpr int default_escape_wait_ms = 1000;
int escape_wait_ms(const char *escdelay);
