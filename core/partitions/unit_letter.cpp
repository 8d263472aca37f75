/*
 * Hands out the running unit letters in one pass over the numbering.
 */
#include "core/partitions/unit_letter.h"

#include "core/partitions/partition_types.h"

void unit_letters(const partition_table &t, uint8_t first_unit_letter,
                  uint8_t (&letters)[max_partitions]) {
  uint8_t letter = first_unit_letter;
  for (int16_t n = 1; n <= t.part_count; ++n) {
    // Stored before the step: from 'E', types 0x50, 0x04, 0x51 get E, F, F.
    letters[n - 1] = letter;
    if (is_unit_type(t.type_of(n)))
      ++letter;
  }
}
