#include "core/editor/type_change.h"

#include "core/editor/disk_calls.h"
#include "core/editor/editor_state.h"
#include "core/editor/screen_layout.h"
#include "core/editor/screen_texts.h"
#include "core/editor/unit_driver.h"
#include "core/partitions/partition_types.h"
#include "core/terminal/prompt.h"
#include "core/terminal/screen.h"

namespace {

// Every message of the dialogue, on the message row until the next answer.
void show_message(const char *message) { put_text(message_row, 0, message, attr_message); }

// Below this many sectors a new ZAN partition takes the 12-bit table type.
constexpr uint32_t small_zan_sectors = 32680;

partition_table &table() { return editor.partitions; }

bool is_letter(int16_t key, char upper) { return key == upper || key == upper + ('a' - 'A'); }

// Partition n becomes the one active entry among 1 to 4: a PC's boot code
// boots nothing from a table where two of them carry a boot indicator, so
// any other one (a state other programs leave) is cleared in the same
// change and reaches the disk in the same write. The types stay;
// partitions above 4 boot nothing and keep their indicators.
void make_zan(int16_t n) {
  for (int16_t k = 0; k < 4; ++k)
    table().boot_sectors[standard_table + table_entry_size * k] = boot_inactive;
  table().type_of(n) = new_zan_type(n);
  table().boot_of(n) = boot_active;
}

// Turns selected_part into type t with unit mode m, at once on the disk and
// at the unit driver.
change_outcome make_unit_partition(uint8_t t, uint8_t m) {
  new_active chosen = choose_new_active();
  if (chosen == new_active::left)
    return change_outcome::left;
  if (chosen == new_active::chosen)
    editor.restart_pending = true;
  table().type_of(editor.selected_part) = t;
  table().boot_of(editor.selected_part) = boot_inactive;
  set_unit_mode(m);
  write_back();
  update_partition_index(table());
  return change_outcome::applied;
}

// Makes selected_part the ZAN partition. The previous one is demoted to the
// type asked for here; all of it stays in memory until leaving.
change_outcome move_zan() {
  int16_t row = static_cast<int16_t>(editor.prompt_row + 2);
  int16_t previous = current_zan_partition(editor.selected_part);
  uint8_t old_type = 0;
  // Without a previous ZAN partition there is nothing to ask.
  while (previous != 0 && old_type == 0) {
    clear_line(row);
    put_text(row, 0, previous_type_text, attr_none);
    int16_t key = ask_key(row, previous_type_answer_at, return_prompt, attr_none, message_row);
    if (key == 0)
      return change_outcome::left;
    if (is_letter(key, 'R'))
      old_type = type_read_only;
    else if (is_letter(key, 'W'))
      old_type = type_write_read;
  }
  // Its boot indicator is cleared with the other ones by make_zan.
  if (previous != 0)
    table().type_of(previous) = old_type;
  editor.restart_pending = true;
  make_zan(editor.selected_part);
  update_partition_index(table());
  return change_outcome::applied;
}

} // namespace

change_outcome change_type() {
  int16_t row = static_cast<int16_t>(editor.prompt_row + 1);
  int16_t selected = editor.selected_part;
  for (;;) {
    clear_line(row);
    put_text(row, 0, new_type_text, attr_none);
    bool offer_zan = selected <= 4 && !is_zan_active(table().boot_of(selected));
    int16_t key;
    if (offer_zan) {
      put_text(row, new_type_choices_at, zan_choice_text, attr_none);
      put_text(row, new_type_choices_at + columns_of(zan_choice_text), unit_choices_text,
               attr_none);
      key = ask_key(row, new_type_answer_with_zan_at, return_prompt, attr_none, message_row);
    } else {
      put_text(row, new_type_choices_at, unit_choices_text, attr_none);
      key = ask_key(row, new_type_answer_at, return_prompt, attr_none, message_row);
    }

    if (key == 0)
      return change_outcome::left;
    if (is_letter(key, 'D')) {
      if (is_zan_active(table().boot_of(selected)))
        continue;
      if (selected > 4) {
        show_message(only_1_to_4);
        continue;
      }
      return move_zan();
    }
    if (is_letter(key, 'R'))
      return make_unit_partition(type_read_only, unit_mode_read_only);
    if (is_letter(key, 'W'))
      return make_unit_partition(type_write_read, unit_mode_write_read);
  }
}

bool check_changeable(int16_t n) {
  const partition_type *info = type_info(table().type_of(n));
  if (info != nullptr && info->changeable)
    return true;
  show_message(not_changeable);
  return false;
}

new_active choose_new_active() {
  int16_t selected = editor.selected_part;
  // Only partitions 1 to 4 boot the machine: an active entry beyond them
  // (such as the second disk's own) leaves no ZAN partition to replace.
  if (selected > 4 || !is_zan_active(table().boot_of(selected)))
    return new_active::not_needed;
  int16_t row = static_cast<int16_t>(editor.prompt_row + 2);
  for (;;) {
    clear_line(row);
    int16_t key = ask_key(row, 0, new_zan_prompt, attr_none, message_row);
    if (key == 0)
      return new_active::left;
    if (key < '0' || key > '9')
      continue;
    int16_t n = static_cast<int16_t>(key - '0');
    // The checks run in this order: above 4 needs no further look.
    if (n > 4) {
      show_message(only_1_to_4);
      continue;
    }
    if (n == 0 || n == selected) {
      show_message(other_number);
      continue;
    }
    if (!check_changeable(n))
      continue;
    make_zan(n);
    return new_active::chosen;
  }
}

int16_t current_zan_partition(int16_t except) {
  int16_t found = 0;
  for (int16_t n = 1; n <= 4; ++n)
    if (n != except && is_marked_active(table().boot_of(n)))
      found = n;
  return found;
}

uint8_t new_zan_type(int16_t n) {
  if (table().zan_type != 0)
    return table().zan_type;
  // No ZAN partition was ever listed: the partition's size decides between
  // the two ZAN types, never 0, which would mark the entry empty.
  return entry_sectors(table(), n) < small_zan_sectors ? type_zan_small : type_zan;
}
