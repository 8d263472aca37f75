#include "core/editor/disk_calls.h"

#include "core/editor/editor_state.h"
#include "core/editor/screen_layout.h"
#include "core/editor/screen_texts.h"
#include "core/terminal/line_buffer.h"
#include "core/terminal/screen.h"
#include "core/terminal/text_builder.h"
#include "platform/services.h"

bool transfer_and_show(uint8_t op, uint8_t drive) {
  disk_status disk;
  transfer_outcome outcome = transfer_boot_sector(editor.partitions, op, drive, disk);
  if (op == op_write)
    note_latest_write(drive, outcome == transfer_outcome::done);
  if (outcome == transfer_outcome::done)
    return true;
  // A failed read of disk 0x81 only leaves it out; a failed write of either
  // disk is shown.
  if (drive == first_disk || op == op_write) {
    if (outcome == transfer_outcome::disk_failed)
      show_device_error(disk.ax, disk.carry);
    else
      put_text(device_error_row, 0, unknown_disk_text, attr_message);
  }
  return false;
}

bool write_back() {
  // Nothing may end the program between the two writes.
  guard_writes(true);
  transfer_and_show(op_write, first_disk);
  // A disk whose sector was not read and recognised is never written.
  if (editor.partitions.disks_read == 2)
    transfer_and_show(op_write, second_disk);
  guard_writes(false);
  // Every listed disk has just been written: its latest write is this one.
  return !write_failed();
}

void note_latest_write(uint8_t drive, bool ok) { editor.write_failed[drive & 1] = !ok; }

bool write_failed() { return editor.write_failed[0] || editor.write_failed[1]; }

const char *device_error_text(uint16_t code) {
  return device_error_texts[code < device_error_count ? code : general_failure];
}

void format_extended_error(const extended_error &e) {
  // Longer numbers than the line has room for are cut off at the end of
  // line_buffer.
  const char *const words[] = {error_code_words, error_class_words, error_action_words,
                               error_locus_words};
  // The code is a 16-bit value, the other three are 8-bit ones.
  const int16_t numbers[] = {static_cast<int16_t>(e.code), static_cast<int8_t>(e.error_class),
                             static_cast<int8_t>(e.action), static_cast<int8_t>(e.locus)};
  text_builder line(line_buffer, line_buffer_size);
  for (uint16_t i = 0; i < 4; ++i) {
    line.put_text(words[i]);
    line.put_signed(numbers[i]);
  }
}

bool show_device_error(uint16_t code, bool carry) {
  put_text(device_error_row, 0, device_error_text(code), attr_message);
  if (!carry)
    return false;
  format_extended_error(get_extended_error());
  put_text(extended_error_row, 0, line_buffer, attr_message);
  return true;
}
