// The program's JSON documents written item by item: the writer places the
// commas between the items of an object or an array and escapes every
// string; the caller says where a line breaks (`line`), so that each
// document keeps its layout, and nothing else is ever written between two
// items but ", ".
#pragma once

#include "platform/posix/text/text_escape.h"

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

class json_writer {
public:
  explicit json_writer(FILE *out) : out_(out) {}
  json_writer(char *buffer, size_t size) : out_(buffer, size) {}

  // The next item, or the next closing bracket, starts a new line indented
  // by `indent` blanks (after the comma, which then has no blank after it).
  json_writer &line(int indent);

  json_writer &open_object() { return open('{'); }
  json_writer &close_object() { return close('}'); }
  json_writer &open_array() { return open('['); }
  json_writer &close_array() { return close(']'); }

  // A member's name; its value follows.
  json_writer &key(const char *name);

  json_writer &string(const char *text);
  json_writer &number(uint64_t value);
  json_writer &boolean(bool value);
  json_writer &null();

  // The document's last newline.
  void end() { out_.put('\n'); }
  // Characters written so far (into a buffer: also those that did not fit).
  size_t length() const { return out_.length(); }

private:
  // An object or an array, by its bracket.
  json_writer &open(char bracket);
  json_writer &close(char bracket);
  // Before a key or a value: the comma after an earlier item of the same
  // object or array, then the line break asked for, else a blank.
  void item();
  void put_line();

  static constexpr int max_depth = 8;
  text_sink out_;
  int depth_ = 0;
  bool has_items_[max_depth + 1] = {};
  bool after_key_ = false;
  int indent_ = -1; // a line asked for, or -1
};
