// A console for the tests: interprets the control sequences the editor sends
// (cursor position, erase, attributes, backspace) into rows of text.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace test {

class screen_model {
public:
  static constexpr int rows = 25;
  static constexpr int columns = 128; // room for what runs past column 79

  screen_model();
  void feed(const std::string &bytes);

  // Row text without trailing blanks.
  std::string row(int r) const;
  // Attribute flags (1 bold, 4 blink, 8 reverse) of one cell.
  int attributes(int r, int c) const;
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  // Everything on the screen, rows joined by newlines, trailing blanks cut.
  std::string text() const;

private:
  void put(char c);
  void control(const std::string &params, char final);

  std::vector<std::string> cells_;
  std::vector<std::vector<int>> attrs_;
  int row_ = 0, column_ = 0, current_attrs_ = 0;
};

} // namespace test
