#include "core/editor/dialogue.h"

#include "core/editor/partition_types.h"
#include "core/editor/prompts.h"
#include "core/editor/type_change.h"
#include "core/partitions/boot_sectors.h"
#include "platform/services.h"
#include "core/terminal/prompt.h"
#include "core/terminal/screen.h"

int16_t prompt_row;
int16_t selected_part;
bool restart_pending;

namespace {

// The selection prompt once: the partition number, 0 for an unusable
// answer (asked again) or left_editor.
int16_t ask_partition() {
  clear_line(prompt_row);
  clear_line(static_cast<int16_t>(prompt_row + 1));
  // With 16 or more partitions row 22 keeps what the last third prompt left.
  if (part_count < 16)
    clear_line(static_cast<int16_t>(prompt_row + 2));
  put_text(prompt_row, 0, "Nr. der zu aendernden Partition (", attr_none);

  if (part_count < 9) {
    int16_t key = ask_key(prompt_row, 34, return_prompt, attr_none);
    if (key == 0)
      return left_editor;
    if (key < '0' || key > '9')
      return 0;
    int16_t n = static_cast<int16_t>(key - '0');
    return n <= part_count ? n : 0;
  }
  int16_t n = ask_number(prompt_row, 34, return_prompt, attr_none);
  if (n == -1)
    return left_editor;
  return n >= 1 && n <= part_count ? n : 0;
}

} // namespace

void change_dialogue() {
  prompt_row = part_count >= 16 ? 20 : static_cast<int16_t>(part_count + 5);
  for (;;) {
    int16_t n = ask_partition();
    if (n == left_editor) {
      leave_editor();
      return;
    }
    if (n == 0)
      continue;
    selected_part = n;
    if (check_changeable(n) != 0)
      continue;
    if (change_type() == left_editor)
      return;
  }
}

int16_t check_changeable(int16_t n) {
  uint8_t type = *part_ref[n - 1].type;
  if (is_zan_type(type) || is_unit_type(type))
    return 0;
  put_text(message_row, 0, "Nur Partitions fuer ZAN koennen geaendert werden !", attr_message);
  return -1;
}

void leave_editor() {
  if (!restart_pending)
    return;
  // The restart follows whether or not the write succeeded.
  write_back();
  restart_machine();
}

void reset_dialogue() {
  prompt_row = 0;
  selected_part = 0;
  restart_pending = false;
}
