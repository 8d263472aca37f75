// Texts stored in pieces, to keep the DOS program small: a byte from 0x80 up
// stands for a piece, two bytes that are each a character or again a piece;
// a byte below 0x80 stands for itself. Every text the program shows is 7-bit,
// so the two never mix. The texts are written out plain in the sources and
// packed by the compiler (the constexpr functions below), with the longest
// piece that fits at each place; the pieces are listed as the texts they
// spell, and the table of their halves is worked out from that list.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core/terminal/text_builder.h"
#include "core/terminal/text_pieces.h"

constexpr uint8_t first_piece = 0x80;
constexpr uint16_t most_pieces = 0x80;

namespace stored_text {

// Whether `s` is 7-bit, as a text must be to be stored.
constexpr bool is_seven_bit(const char *s) {
  for (; *s != 0; ++s)
    if (static_cast<uint8_t>(*s) >= first_piece)
      return false;
  return true;
}

// Whether the first `length` characters of `s` are `piece`.
constexpr bool spells(const char *s, uint16_t length, const char *piece) {
  uint16_t i = 0;
  while (i < length && piece[i] != 0 && piece[i] == s[i])
    ++i;
  return i == length && piece[i] == 0;
}

// The byte that stands for the first `length` characters of `s` among the
// first `count` pieces: the character itself, or a piece; -1 for none.
template <size_t N>
constexpr int16_t byte_for(const char *s, uint16_t length, const char *const (&pieces)[N],
                           uint16_t count) {
  if (length == 1)
    return static_cast<uint8_t>(s[0]);
  for (uint16_t k = 0; k < count; ++k)
    if (spells(s, length, pieces[k]))
      return static_cast<int16_t>(first_piece + k);
  return -1;
}

// The longest piece at the start of `s`; -1 when none fits.
template <size_t N>
constexpr int16_t longest_piece_at(const char *s, const char *const (&pieces)[N]) {
  int16_t best = -1;
  uint16_t best_length = 1;
  for (uint16_t k = 0; k < N; ++k) {
    uint16_t n = text_length(pieces[k]);
    uint16_t i = 0;
    while (i < n && s[i] == pieces[k][i])
      ++i;
    if (i == n && n > best_length) {
      best = static_cast<int16_t>(k);
      best_length = n;
    }
  }
  return best;
}

// Packs `s` into `out` (when it is not null) from `at` on, with its
// terminating zero; returns the position after the zero.
template <size_t N>
constexpr uint16_t pack(const char *s, const char *const (&pieces)[N], char *out, uint16_t at) {
  while (*s != 0) {
    int16_t k = longest_piece_at(s, pieces);
    char byte = *s;
    uint16_t taken = 1;
    if (k >= 0) {
      byte = static_cast<char>(first_piece + k);
      taken = text_length(pieces[k]);
    }
    if (out != nullptr)
      out[at] = byte;
    ++at;
    s += taken;
  }
  if (out != nullptr)
    out[at] = 0;
  return static_cast<uint16_t>(at + 1);
}

template <uint16_t N> struct bytes { char text[N]; };

// One text packed on its own, with its terminating zero.
template <uint16_t Size, size_t N>
constexpr bytes<Size> packed(const char *s, const char *const (&pieces)[N]) {
  bytes<Size> b{};
  pack(s, pieces, b.text, 0);
  return b;
}

template <size_t N> struct halves_table { uint8_t halves[N][2]; };

// Writes the two bytes piece k is made of, a character or earlier piece
// and another, to halves; false when it is no such pair.
template <size_t N>
constexpr bool split(const char *const (&pieces)[N], uint16_t k, uint8_t *halves) {
  const char *p = pieces[k];
  uint16_t n = text_length(p);
  for (uint16_t j = 1; j < n; ++j) {
    int16_t left = byte_for(p, j, pieces, k);
    int16_t right = byte_for(p + j, static_cast<uint16_t>(n - j), pieces, k);
    if (left >= 0 && right >= 0) {
      halves[0] = static_cast<uint8_t>(left);
      halves[1] = static_cast<uint8_t>(right);
      return true;
    }
  }
  return false;
}

template <size_t N> constexpr bool every_piece_splits(const char *const (&pieces)[N]) {
  uint8_t halves[2] = {};
  for (uint16_t k = 0; k < N; ++k)
    if (!split(pieces, k, halves))
      return false;
  return N <= most_pieces;
}

template <size_t N> constexpr halves_table<N> halves_of(const char *const (&pieces)[N]) {
  halves_table<N> t{};
  for (uint16_t k = 0; k < N; ++k)
    split(pieces, k, t.halves[k]);
  return t;
}

} // namespace stored_text

constexpr uint16_t piece_count = sizeof text_pieces / sizeof text_pieces[0];
static_assert(stored_text::every_piece_splits(text_pieces));

// The halves of piece first_piece + k are piece_halves.halves[k][0] and [1].
extern const stored_text::halves_table<piece_count> piece_halves;

// One text packed on its own, as the compiler stores it.
template <uint16_t Size> using stored_bytes = stored_text::bytes<Size>;
constexpr uint16_t stored_size(const char *plain) {
  return stored_text::pack(plain, text_pieces, nullptr, 0);
}
