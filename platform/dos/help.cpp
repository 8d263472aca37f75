#include "platform/dos/help.h"

namespace {

bool is_blank(uint8_t c) { return c == ' ' || c == '\t'; }

// Where the blanks from text[i] on end.
uint8_t skip_blanks(const uint8_t *text, uint8_t i, uint8_t length) {
  while (i < length && is_blank(text[i]))
    ++i;
  return i;
}

} // namespace

tail_request read_command_tail(const uint8_t *tail) {
  // The text is at most 126 characters: the prefix keeps 128 bytes for it,
  // its length and the CR.
  const uint8_t length = tail[0] < 127 ? tail[0] : 126;
  const uint8_t *text = tail + 1;
  uint8_t i = skip_blanks(text, 0, length);
  if (i == length)
    return tail_request::editor;
  if (i + 2 > length || text[i] != '/' || text[i + 1] != '?')
    return tail_request::wrong;
  return skip_blanks(text, static_cast<uint8_t>(i + 2), length) == length ? tail_request::help
                                                                          : tail_request::wrong;
}

const stored_bytes<syntax_line_stored_size> syntax_line_stored =
    stored_text::packed<syntax_line_stored_size>(help_syntax_line, text_pieces);
const stored_bytes<help_rest_stored_size> help_rest_stored =
    stored_text::packed<help_rest_stored_size>(help_text + sizeof help_syntax_line - 1,
                                               text_pieces);
