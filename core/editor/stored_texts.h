// The editor's texts as the program stores them: packed in pieces
// (core/terminal/stored_text.h), one after the other in one table. The plain
// texts of screen_texts.h stay what the sources and the hosted reports use.
#pragma once

#include <stdint.h>

#include "core/editor/screen_layout.h"
#include "core/editor/screen_texts.h"
#include "core/terminal/stored_text.h"

// The stored texts, in the order of stored_sources.
enum class text_id : uint8_t {
  title,
  header,
  unknown_disk,
  first_device_error, // the device-error texts 0 to 12 follow one another
  selection = first_device_error + device_error_count,
  return_prompt,
  new_type,
  zan_choice,
  unit_choices,
  new_zan_prompt,
  previous_type,
  only_1_to_4,
  other_number,
  not_changeable,
  count
};

constexpr const char *stored_sources[] = {
    title_text,
    header_text,
    unknown_disk_text,
    device_error_texts[0],
    device_error_texts[1],
    device_error_texts[2],
    device_error_texts[3],
    device_error_texts[4],
    device_error_texts[5],
    device_error_texts[6],
    device_error_texts[7],
    device_error_texts[8],
    device_error_texts[9],
    device_error_texts[10],
    device_error_texts[11],
    device_error_texts[12],
    selection_text,
    return_prompt,
    new_type_text,
    zan_choice_text,
    unit_choices_text,
    new_zan_prompt,
    previous_type_text,
    only_1_to_4,
    other_number,
    not_changeable,
};
constexpr uint16_t stored_count = static_cast<uint16_t>(text_id::count);
static_assert(sizeof stored_sources / sizeof stored_sources[0] == stored_count);

// Where each text starts in the table, and the table's size.
struct stored_layout {
  uint16_t at[stored_count];
  uint16_t size;
};

// A text that is not 7-bit leaves the layout empty, which stops the
// compilation below.
constexpr stored_layout lay_out_stored_texts() {
  stored_layout layout{};
  uint16_t at = 0;
  for (uint16_t k = 0; k < stored_count; ++k) {
    if (!stored_text::is_seven_bit(stored_sources[k]))
      return stored_layout{};
    layout.at[k] = at;
    at = stored_text::pack(stored_sources[k], text_pieces, nullptr, at);
  }
  layout.size = at;
  return layout;
}
constexpr stored_layout stored_text_layout = lay_out_stored_texts();
static_assert(stored_text_layout.size > 0, "every stored text is 7-bit");

extern const stored_bytes<stored_text_layout.size> stored_texts;

// The stored form of a text.
constexpr const char *stored(text_id id) {
  return stored_texts.text + stored_text_layout.at[static_cast<uint8_t>(id)];
}
