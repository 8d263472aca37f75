/*
 * Keys, values and opening brackets all pass through item(), which picks the separator from three
 * pieces of state: a key just written, an earlier item at this depth, and the indent line() left
 * pending.
 */
#include "platform/posix/text/json_writer.h"

#include "platform/posix/text/decimal.h"

json_writer &json_writer::line(int indent) {
  indent_ = indent;
  return *this;
}

void json_writer::put_line() {
  if (indent_ < 0)
    return;
  out_.put('\n');
  for (int i = 0; i < indent_; ++i)
    out_.put(' ');
  indent_ = -1;
}

// A value after a key takes no separator, and a pending break stays for the next item or closing
// bracket.
void json_writer::item() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  const bool later = has_items_[depth_];
  if (later)
    out_.put(',');
  if (indent_ >= 0)
    put_line();
  else if (later)
    out_.put(' ');
  has_items_[depth_] = true;
}

json_writer &json_writer::open(char bracket) {
  // Runs before the depth grows, because the comma belongs to the enclosing level.
  item();
  out_.put(bracket);
  if (depth_ < max_depth)
    has_items_[++depth_] = false;
  return *this;
}

json_writer &json_writer::close(char bracket) {
  put_line();
  out_.put(bracket);
  if (depth_ > 0)
    --depth_;
  return *this;
}

json_writer &json_writer::key(const char *name) {
  item();
  put_json_string(out_, name);
  out_.put(": ");
  after_key_ = true;
  return *this;
}

json_writer &json_writer::string(const char *text) {
  item();
  put_json_string(out_, text);
  return *this;
}

json_writer &json_writer::number(uint64_t value) {
  item();
  // The largest uint64_t, 18446744073709551615, has 20 digits.
  char digits[20];
  const int n = decimal_digits(value, digits);
  for (int i = 0; i < n; ++i)
    out_.put(digits[i]);
  return *this;
}

json_writer &json_writer::boolean(bool value) {
  item();
  out_.put(value ? "true" : "false");
  return *this;
}

json_writer &json_writer::null() {
  item();
  out_.put("null");
  return *this;
}
