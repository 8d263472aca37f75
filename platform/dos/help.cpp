#include "platform/dos/help.h"

namespace {

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }

// Whether the `size` characters at `word` ask for the help: /?, or /H or
// /HELP in any case. Setting bit 5 turns a capital into its small letter
// and leaves a small one as it is; no other character becomes a letter.
bool asks_for_help(const uint8_t *word, uint8_t size) {
  if (word[0] != '/')
    return false;
  if (size == 2)
    return word[1] == '?' || (word[1] | 0x20) == 'h';
  if (size != 5)
    return false;
  uint32_t letters;
  __builtin_memcpy(&letters, word + 1, sizeof letters);
  // "help" read as a little-endian double word.
  return (letters | 0x20202020u) == 0x706C6568u;
}

} // namespace

tail_request read_command_tail(const uint8_t *tail) {
  // The text is at most 126 characters: the prefix keeps 128 bytes for it,
  // its length and the CR.
  const uint8_t length = tail[0] < 127 ? tail[0] : 126;
  const uint8_t *text = tail + 1;
  // The first and the last character that is not a blank.
  uint8_t first = length;
  uint8_t last = 0;
  for (uint8_t i = 0; i < length; ++i) {
    if (is_blank(text[i]))
      continue;
    if (first == length)
      first = i;
    last = i;
  }
  if (first == length)
    return tail_request::editor;
  return asks_for_help(text + first, static_cast<uint8_t>(last - first + 1)) ? tail_request::help
                                                                             : tail_request::wrong;
}
