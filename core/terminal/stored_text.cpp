#include "core/terminal/stored_text.h"

const stored_text::halves_table<piece_count> piece_halves = stored_text::halves_of(text_pieces);
