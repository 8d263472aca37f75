/*
 * Packs the source texts end to end into one table, repeating the walk that computed
 * stored_text_layout, so its offsets fit.
 */
#include "core/editor/stored_texts.h"

namespace {

constexpr stored_bytes<stored_text_layout.size> pack_stored_texts() {
  stored_bytes<stored_text_layout.size> table{};
  uint16_t at = 0;
  for (const char *plain : stored_sources)
    at = stored_text::pack(plain, text_pieces, table.text, at);
  return table;
}

} // namespace

const stored_bytes<stored_text_layout.size> stored_texts = pack_stored_texts();
