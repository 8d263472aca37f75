#include "platform/posix/terminal/screen_image.h"

namespace {

constexpr uint8_t esc = 0x1B;

class byte_writer {
public:
  explicit byte_writer(uint8_t *out) : out_(out) {}
  void put(char c) { out_[length_++] = static_cast<uint8_t>(c); }
  void put(const char *text) {
    while (*text != '\0')
      put(*text++);
  }
  void number(int n) {
    if (n >= 10)
      number(n / 10);
    put(static_cast<char>('0' + n % 10));
  }
  // The cursor position as the editor writes it: 1-based, final letter f.
  void cursor(int row, int column) {
    put("\x1b[");
    number(row + 1);
    put(';');
    number(column + 1);
    put('f');
  }
  // The attribute selection as the editor writes it: every sequence resets
  // first (the empty first parameter), then sets the chosen attributes.
  void attributes(uint8_t a) {
    if (a == 0) {
      put("\x1b[0m");
      return;
    }
    put("\x1b[");
    for (unsigned bit = 0; bit < attr_bit_count; ++bit) {
      if (a & (1u << bit)) {
        put(';');
        put(attr_parameters[bit]);
      }
    }
    put('m');
  }
  int length() const { return length_; }

private:
  uint8_t *out_;
  int length_ = 0;
};

int smaller(int a, int b) { return a < b ? a : b; }

} // namespace

void screen_image::set_terminal_size(int terminal_rows, int terminal_columns) {
  if (terminal_rows < 1 || terminal_columns < 2)
    return;
  terminal_rows_ = terminal_rows;
  terminal_columns_ = terminal_columns;
  row_ = smaller(row_, terminal_rows_ - 1);
  column_ = smaller(column_, terminal_columns_ - 1);
}

void screen_image::erase() {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      cells_[r][c] = ' ';
      attrs_[r][c] = 0;
    }
  }
}

void screen_image::feed(uint8_t byte) {
  // Control characters act in the middle of a sequence too, as on a
  // terminal; ESC starts a new one.
  if (byte < 0x20) {
    switch (byte) {
    case esc:
      state_ = state::escape;
      return;
    case '\b':
      // From beyond the last column the cursor goes back to the one before it.
      if (column_ == terminal_columns_)
        column_ = terminal_columns_ - 2;
      else if (column_ > 0)
        --column_;
      return;
    case '\r':
      column_ = 0;
      return;
    case '\n':
      // The terminal driver turns a line feed into CR LF (ONLCR).
      column_ = 0;
      line_feed();
      return;
    case '\v':
    case '\f':
      line_feed();
      return;
    case '\t':
      if (column_ < terminal_columns_ - 1)
        column_ = smaller((column_ / 8 + 1) * 8, terminal_columns_ - 1);
      return;
    default:
      return; // NUL, BEL and the rest show nothing
    }
  }
  switch (state_) {
  case state::text:
    if (byte < 0x7F)
      print(byte);
    return;
  case state::escape:
    if (byte == '[') {
      state_ = state::sequence;
      param_count_ = 1;
      params_[0] = 0;
      private_ = false;
    } else {
      state_ = state::text; // ESC and one character: nothing the editor sends
    }
    return;
  case state::sequence:
    if (byte >= '0' && byte <= '9') {
      int &p = params_[param_count_ - 1];
      if (p < 10000)
        p = p * 10 + (byte - '0');
    } else if (byte == ';') {
      if (param_count_ < max_params)
        params_[param_count_++] = 0;
    } else if (byte >= 0x40 && byte <= 0x7E) {
      state_ = state::text;
      if (!private_)
        control(byte);
    } else if (byte >= 0x20 && byte <= 0x3F) {
      private_ = true; // '?', '>', intermediates: sequences of other programs
    } else {
      state_ = state::text;
    }
    return;
  }
}

void screen_image::print(uint8_t c) {
  if (column_ >= terminal_columns_) {
    column_ = 0;
    line_feed();
  }
  if (row_ < rows && column_ < columns) {
    cells_[row_][column_] = static_cast<char>(c);
    attrs_[row_][column_] = current_;
  }
  ++column_;
}

void screen_image::line_feed() {
  if (row_ < terminal_rows_ - 1) {
    ++row_;
    return;
  }
  // At the bottom the terminal scrolls. What comes into row 23 from a
  // taller terminal's rows below is not kept; it counts as blank.
  for (int r = 0; r + 1 < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      cells_[r][c] = cells_[r + 1][c];
      attrs_[r][c] = attrs_[r + 1][c];
    }
  }
  for (int c = 0; c < columns; ++c) {
    cells_[rows - 1][c] = ' ';
    attrs_[rows - 1][c] = 0;
  }
}

void screen_image::control(uint8_t final_byte) {
  switch (final_byte) {
  case 'f':
  case 'H': {
    const int r = params_[0] > 0 ? params_[0] : 1;
    const int c = param_count_ > 1 && params_[1] > 0 ? params_[1] : 1;
    row_ = smaller(r, terminal_rows_) - 1;
    column_ = smaller(c, terminal_columns_) - 1;
    return;
  }
  case 'J':
    if (params_[0] == 2)
      erase();
    return;
  case 'm':
    select_attributes();
    return;
  default:
    return;
  }
}

void screen_image::select_attributes() {
  for (int i = 0; i < param_count_; ++i) {
    switch (params_[i]) {
    case 0:
      current_ = 0;
      break;
    case 1:
      current_ |= bold;
      break;
    case 4:
      current_ |= underline;
      break;
    case 5:
      current_ |= blink;
      break;
    case 7:
      current_ |= reverse;
      break;
    case 22:
      current_ &= static_cast<uint8_t>(~bold);
      break;
    case 24:
      current_ &= static_cast<uint8_t>(~underline);
      break;
    case 25:
      current_ &= static_cast<uint8_t>(~blink);
      break;
    case 27:
      current_ &= static_cast<uint8_t>(~reverse);
      break;
    default:
      break;
    }
  }
}

int screen_image::repaint(uint8_t *out) const {
  byte_writer w(out);
  // Erased in the normal attributes, so that only what the cells hold shows.
  w.put("\x1b[0m\x1b[2J");
  uint8_t shown = 0;
  const int width = smaller(columns, terminal_columns_);
  const int height = smaller(rows, terminal_rows_);
  for (int r = 0; r < height; ++r) {
    int end = width;
    while (end > 0 && cells_[r][end - 1] == ' ' && attrs_[r][end - 1] == 0)
      --end;
    if (end == 0)
      continue;
    w.cursor(r, 0);
    for (int c = 0; c < end; ++c) {
      if (attrs_[r][c] != shown) {
        shown = attrs_[r][c];
        w.attributes(shown);
      }
      w.put(cells_[r][c]);
    }
  }
  if (current_ != shown)
    w.attributes(current_);
  w.cursor(smaller(row_, terminal_rows_ - 1), smaller(column_, terminal_columns_ - 1));
  return w.length();
}
