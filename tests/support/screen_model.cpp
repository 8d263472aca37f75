/*
 * Replays console bytes into a grid of characters and a matching grid of attribute flags. feed
 * splits the stream into control sequences, backspaces and plain characters; control moves the
 * cursor, erases or changes the current attributes, and put stores a character with those
 * attributes. Cursor and attributes persist between calls, but a sequence has to be complete
 * within one call. Sequences it does not know throw, so unexpected output fails a test.
 */
#include "screen_model.h"

#include <stdexcept>

namespace test {

screen_model::screen_model()
    : cells_(rows, std::string(columns, ' ')), attrs_(rows, std::vector<int>(columns, 0)) {}

void screen_model::feed(const std::string &bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == 0x1B) {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[')
        throw std::runtime_error("ESC without [");
      size_t j = i + 2;
      while (j < bytes.size() &&
             !((bytes[j] >= 'A' && bytes[j] <= 'Z') || (bytes[j] >= 'a' && bytes[j] <= 'z')))
        ++j;
      if (j >= bytes.size())
        throw std::runtime_error("unterminated control sequence");
      control(bytes.substr(i + 2, j - i - 2), bytes[j]);
      i = j;
    } else if (c == 8) {
      if (column_ > 0)
        --column_;
    } else {
      put(c);
    }
  }
}

void screen_model::put(char c) {
  // There is no wrapping or scrolling: a character outside the grid is dropped, but the cursor
  // still advances.
  if (row_ < rows && column_ < columns) {
    cells_[row_][column_] = c;
    attrs_[row_][column_] = current_attrs_;
  }
  ++column_;
}

void screen_model::control(const std::string &params, char final) {
  std::vector<int> values;
  std::string field;
  // Running one step past the end also stores the last field. An empty field counts as 0, so
  // ";5;7" becomes 0, 5, 7 and leaves the flags at 4 + 8 = 12.
  for (size_t i = 0; i <= params.size(); ++i) {
    if (i == params.size() || params[i] == ';') {
      values.push_back(field.empty() ? 0 : std::stoi(field));
      field.clear();
    } else {
      field += params[i];
    }
  }
  if (final == 'f' || final == 'H') {
    // Positions arrive counted from 1, and a missing or zero one means 1: "5;1" is row 4, column
    // 0.
    row_ = (values.size() > 0 && values[0] > 0 ? values[0] : 1) - 1;
    column_ = (values.size() > 1 && values[1] > 0 ? values[1] : 1) - 1;
  } else if (final == 'J' && params == "2") {
    for (auto &r : cells_)
      r.assign(columns, ' ');
    for (auto &r : attrs_)
      r.assign(columns, 0);
  } else if (final == 'm') {
    for (int v : values) {
      if (v == 0)
        current_attrs_ = 0;
      else if (v == 1)
        current_attrs_ |= 1;
      else if (v == 4)
        current_attrs_ |= 2;
      else if (v == 5)
        current_attrs_ |= 4;
      else if (v == 7)
        current_attrs_ |= 8;
    }
  } else {
    throw std::runtime_error("unexpected control sequence " + params + final);
  }
}

std::string screen_model::row(int r) const {
  std::string s = cells_.at(r);
  // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole string is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

int screen_model::attributes(int r, int c) const { return attrs_.at(r).at(c); }

std::string screen_model::text() const {
  std::string all;
  for (int r = 0; r < rows; ++r)
    all += row(r) + "\n";
  return all;
}

} // namespace test
