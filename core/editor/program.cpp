/*
 * Runs one session: boot sectors and the first unit letter are gathered in the shared editor state
 * before the listing and dialogue start.
 */
#include "core/editor/program.h"

#include "core/editor/dialogue.h"
#include "core/editor/disk_calls.h"
#include "core/editor/editor_state.h"
#include "core/editor/listing.h"
#include "core/editor/screen_layout.h"
#include "core/editor/screen_texts.h"
#include "core/editor/unit_driver.h"
#include "core/terminal/screen.h"

editor_state editor;

exit_status zantype_main() {
  // Recognised reads add to part_count, so counts left from an earlier call would shift the
  // numbering.
  editor = editor_state{};

  emit_control("2J");
  put_text(title_row, 0, title_text, attr_bold);
  // Disk 0x80 must come first, as first_disk_count is copied from the running total.
  if (!transfer_and_show(op_read, first_disk))
    return exit_first_disk_unusable;
  // A second disk that cannot be read or is not recognised is not listed.
  transfer_and_show(op_read, second_disk);
  draw_header();
  probe_units();
  draw_listing();
  change_dialogue();
  return write_failed() ? exit_write_failed : exit_normal;
}
