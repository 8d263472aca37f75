#include "core/editor/unit_driver.h"

#include "core/editor/editor_state.h"
#include "core/partitions/unit_letter.h"
#include "platform/services.h"

void probe_units() {
  // Drives 1 (A:) to 26 (Z:); the first whose driver answers with a zero
  // second byte is the unit driver.
  for (uint8_t drive = 1; drive <= 26; ++drive) {
    bool refused = receive_control_data(drive, editor.unit_reply, 2);
    if (!refused && editor.unit_reply[1] == 0)
      break;
  }
  editor.first_unit_letter = editor.unit_reply[0];
}

uint8_t unit_drive() {
  // The selected partition's new type is already stored: it is a unit, at
  // the letter the listing shows for it. Beyond Z:, or for a reply that is
  // no drive letter (0 when no unit driver answered, so that the letters
  // count from 0), there is no drive to tell.
  uint8_t letters[max_partitions];
  unit_letters(editor.partitions, editor.first_unit_letter, letters);
  int16_t drive = static_cast<int16_t>(letters[editor.selected_part - 1] - 'A' + 1);
  return drive >= 1 && drive <= 26 ? static_cast<uint8_t>(drive) : 0;
}

void set_unit_mode(uint8_t mode) {
  uint8_t drive = unit_drive();
  if (drive != 0)
    send_control_data(drive, &mode, 1);
}
