#include "core/editor/type_change.h"

#include "core/editor/dialogue.h"
#include "core/editor/listing.h"
#include "core/editor/partition_types.h"
#include "core/editor/prompts.h"
#include "core/partitions/boot_sectors.h"
#include "platform/services.h"
#include "core/terminal/prompt.h"
#include "core/terminal/screen.h"

namespace {

uint8_t &boot_of(int16_t n) { return *part_ref[n - 1].boot_indicator; }
uint8_t &type_of(int16_t n) { return *part_ref[n - 1].type; }

// Below this many sectors a new ZAN partition takes the 12-bit table type.
constexpr uint32_t small_zan_sectors = 32680;

bool is_letter(int16_t key, char upper) { return key == upper || key == upper + ('a' - 'A'); }

void make_zan(int16_t n) {
  type_of(n) = new_zan_type(n);
  boot_of(n) = boot_active;
}

// Turns selected_part into type t with unit mode m, at once on the disk and
// at the unit driver.
int16_t make_unit_partition(uint8_t t, uint8_t m) {
  int16_t chosen = choose_new_active();
  if (chosen == -1) {
    leave_editor();
    return left_editor;
  }
  if (chosen == 1)
    restart_pending = true;
  type_of(selected_part) = t;
  boot_of(selected_part) = boot_inactive;
  set_unit_mode(m);
  write_back();
  draw_listing();
  return 0;
}

// Makes selected_part the ZAN partition. The previous one is demoted to the
// type asked for here; all of it stays in memory until leaving.
int16_t move_zan(int16_t row) {
  int16_t previous = current_zan_partition(selected_part);
  uint8_t old_type = 0;
  // Without a previous ZAN partition there is nothing to ask.
  while (previous != 0 && old_type == 0) {
    clear_line(row);
    put_text(row, 0, "Type fuer bisherige ZAN-Partition (", attr_none);
    int16_t key = ask_key(row, 36, return_prompt, attr_none);
    if (key == 0) {
      leave_editor();
      return left_editor;
    }
    if (is_letter(key, 'R'))
      old_type = type_read_only;
    else if (is_letter(key, 'W'))
      old_type = type_write_read;
  }
  if (previous != 0) {
    type_of(previous) = old_type;
    boot_of(previous) = boot_inactive;
  }
  restart_pending = true;
  make_zan(selected_part);
  draw_listing();
  return 0;
}

} // namespace

int16_t change_type() {
  int16_t row = static_cast<int16_t>(prompt_row + 1);
  for (;;) {
    clear_line(row);
    put_text(row, 0, "Neuer Partition-Typ (", attr_none);
    bool offer_zan = selected_part <= 4 && boot_of(selected_part) != boot_active;
    int16_t key;
    if (offer_zan) {
      put_text(row, 22, "D ZAN, ", attr_none);
      put_text(row, 29, "W W/R, R R/O, ", attr_none);
      key = ask_key(row, 43, return_prompt, attr_none);
    } else {
      put_text(row, 22, "W W/R, R R/O, ", attr_none);
      key = ask_key(row, 36, return_prompt, attr_none);
    }

    if (key == 0) {
      leave_editor();
      return left_editor;
    }
    if (is_letter(key, 'D')) {
      if (boot_of(selected_part) == boot_active)
        continue;
      if (selected_part > 4) {
        put_text(message_row, 0, only_1_to_4, attr_message);
        continue;
      }
      return move_zan(static_cast<int16_t>(prompt_row + 2));
    }
    if (is_letter(key, 'R'))
      return make_unit_partition(type_read_only, unit_mode_read_only);
    if (is_letter(key, 'W'))
      return make_unit_partition(type_write_read, unit_mode_write_read);
  }
}

int16_t choose_new_active() {
  // Only partitions 1 to 4 boot the machine: an active entry beyond them
  // (such as the second disk's own) leaves no ZAN partition to replace.
  if (selected_part > 4 || boot_of(selected_part) != boot_active)
    return 0;
  int16_t row = static_cast<int16_t>(prompt_row + 2);
  for (;;) {
    clear_line(row);
    int16_t key = ask_key(row, 0, "Nr. der neuen ZAN-Partition: ", attr_none);
    if (key == 0)
      return -1;
    if (key < '0' || key > '9')
      continue;
    int16_t n = static_cast<int16_t>(key - '0');
    // The checks run in this order: above 4 needs no further look.
    if (n > 4) {
      put_text(message_row, 0, only_1_to_4, attr_message);
      continue;
    }
    if (n == 0 || n == selected_part) {
      put_text(message_row, 0, "Andere Partition-Nr. angeben !", attr_message);
      continue;
    }
    if (check_changeable(n) != 0)
      continue;
    make_zan(n);
    return 1;
  }
}

uint8_t unit_drive() {
  if (first_unit_letter == 0)
    return 0;
  // k counts the read-only and write/read partitions up to and including
  // the selected one, whose new type is already stored.
  int16_t k = 0;
  for (int16_t n = 1; n <= selected_part; ++n)
    if (is_unit_type(type_of(n)))
      ++k;
  // The k-th unit letter from the first unit's: beyond Z: (or for a reply
  // that is no drive letter) there is no drive to tell.
  int16_t drive = static_cast<int16_t>(first_unit_letter - 'A' + k);
  return drive >= 1 && drive <= 26 ? static_cast<uint8_t>(drive) : 0;
}

void set_unit_mode(uint8_t mode) {
  uint8_t drive = unit_drive();
  if (drive != 0)
    send_control_data(drive, &mode, 1);
}

int16_t current_zan_partition(int16_t except) {
  int16_t found = 0;
  for (int16_t n = 1; n <= 4; ++n)
    if (n != except && boot_of(n) != 0)
      found = n;
  return found;
}

uint8_t new_zan_type(int16_t n) {
  if (zan_type != 0)
    return zan_type;
  // No ZAN partition was ever listed: the partition's size decides between
  // the two ZAN types, never 0, which would mark the entry empty.
  return entry_sectors(entry_offset(n)) < small_zan_sectors ? type_zan_small : type_zan;
}
