// Paths as the listing prints them: a file name may hold any byte but the
// zero, and none of them may reach standard output as a control character
// or leave the JSON document invalid.
#pragma once

#include <stddef.h>
#include <stdio.h>

// Where escaped text goes: a stream, or a buffer that keeps what fits of it
// and always a terminating zero.
class text_sink {
public:
  explicit text_sink(FILE *out) : file_(out) {}
  text_sink(char *buffer, size_t size) : buffer_(buffer), size_(size) {
    if (size_ > 0)
      buffer_[0] = '\0';
  }
  void put(const char *s, size_t n);
  void put(const char *s);
  void put(char c) { put(&c, 1); }
  // Characters put so far, also those a full buffer dropped.
  size_t length() const { return length_; }

private:
  FILE *file_ = nullptr;
  char *buffer_ = nullptr;
  size_t size_ = 0;
  size_t length_ = 0;
};

// Plain text: printable ASCII as it is, a backslash as \\, and every other
// byte as \xNN, except whole UTF-8 sequences of characters from U+00A0 on,
// which stay as they are unless they are invisible or bidirectional controls
// (zero-width characters, U+202E and the like: their bytes as \xNN). An
// empty path is shown as ''.
void put_plain_path(FILE *out, const char *path);

// The same plain form as a text, for a message that names a file: valid
// until the fourth call after this one, so one message may name up to four.
const char *shown_path(const char *path);

// A JSON string, quotes included: " and \ escaped; control characters (C0,
// DEL and C1) as \b \f \n \r \t or \u00NN, invisible and bidirectional
// controls as \uNNNN (a surrogate pair beyond U+FFFF); other valid UTF-8 as
// it is; and every byte that is not part of a valid UTF-8 sequence as \u00NN
// with the byte's value, so that the document is valid UTF-8 whatever the
// path holds.
void put_json_string(text_sink &out, const char *text);
void put_json_string(FILE *out, const char *text);
