// What the terminal shows of the editor's 80x24 screen, kept from the bytes
// the editor writes: the characters with their attributes, the attributes
// in force and the cursor. The editor sends few control sequences (cursor
// position, erase of the whole screen, attribute selection) besides text,
// backspace and the echo of typed keys; those are followed as a terminal
// follows them. From this the whole screen can be drawn again in one
// write, after a stop or when a window has been too small.
#pragma once

#include <stdint.h>

#include "core/terminal/screen.h"

class screen_image {
public:
  static constexpr int rows = screen_rows;
  static constexpr int columns = screen_columns;
  // Bold, underline, blink, reverse: the editor's own attribute bits.
  enum : uint8_t {
    bold = attr_bold,
    underline = attr_underline,
    blink = attr_blink,
    reverse = attr_reverse
  };

  screen_image() { erase(); }

  // The terminal's size, for where a line wraps and the screen scrolls. A
  // terminal larger than 80x24 shows the editor's screen in its top left.
  void set_terminal_size(int terminal_rows, int terminal_columns);

  // One byte as the terminal receives it.
  void feed(uint8_t byte);

  // The bytes that draw the whole screen afresh: erase, every row that
  // holds something, then the attributes in force and the cursor as they
  // were. At most repaint_capacity bytes; returns how many.
  static constexpr int repaint_capacity = 24576;
  int repaint(uint8_t *out) const;

  char character(int row, int column) const { return cells_[row][column]; }
  uint8_t attributes(int row, int column) const { return attrs_[row][column]; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }

private:
  void erase();
  void print(uint8_t c);
  void line_feed();
  void control(uint8_t final_byte);
  void select_attributes();

  char cells_[rows][columns];
  uint8_t attrs_[rows][columns];
  uint8_t current_ = 0;
  // The cursor, 0-based. column_ == terminal_columns_ is a line filled to
  // its last column: the next character goes to the start of the next row.
  int row_ = 0, column_ = 0;
  int terminal_rows_ = rows, terminal_columns_ = columns;

  enum class state : uint8_t { text, escape, sequence };
  state state_ = state::text;
  static constexpr int max_params = 8;
  int params_[max_params];
  int param_count_ = 0;
  bool private_ = false; // a sequence with '?' and the like: none of the editor's
};
