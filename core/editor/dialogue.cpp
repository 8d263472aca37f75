#include "core/editor/dialogue.h"

#include "core/editor/disk_calls.h"
#include "core/editor/editor_state.h"
#include "core/editor/listing.h"
#include "core/editor/screen_layout.h"
#include "core/editor/screen_texts.h"
#include "core/editor/type_change.h"
#include "core/terminal/prompt.h"
#include "core/terminal/screen.h"
#include "platform/services.h"

namespace {

enum class selection : uint8_t { chosen, ask_again, left };

// The selection prompt once; a usable answer becomes selected_part.
selection ask_partition() {
  int16_t row = editor.prompt_row;
  int16_t count = editor.partitions.part_count;
  clear_line(row);
  clear_line(static_cast<int16_t>(row + 1));
  // With 16 or more partitions row 22 keeps what the last third prompt left.
  if (count < 16)
    clear_line(static_cast<int16_t>(row + 2));
  put_text(row, 0, selection_text, attr_none);

  int16_t n;
  if (count < 9) {
    int16_t key = ask_key(row, selection_answer_at, return_prompt, attr_none, message_row);
    if (key == 0)
      return selection::left;
    if (key < '0' || key > '9')
      return selection::ask_again;
    n = static_cast<int16_t>(key - '0');
  } else {
    n = ask_number(row, selection_answer_at, return_prompt, attr_none, message_row);
    if (n == -1)
      return selection::left;
  }
  if (n < 1 || n > count)
    return selection::ask_again;
  editor.selected_part = n;
  return selection::chosen;
}

} // namespace

void change_dialogue() {
  editor.prompt_row = prompt_row_for(editor.partitions.part_count);
  for (;;) {
    selection s = ask_partition();
    if (s == selection::left)
      break;
    if (s == selection::ask_again || !check_changeable(editor.selected_part))
      continue;
    if (change_type() == change_outcome::left)
      break;
    draw_listing();
  }
  leave_editor();
}

void leave_editor() {
  if (!editor.restart_pending)
    return;
  // A machine restarted on a disk that missed its write would boot what the
  // screen does not show: the messages stay and nothing restarts.
  if (write_back())
    restart_machine();
}
