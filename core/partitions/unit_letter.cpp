#include "core/partitions/unit_letter.h"

#include "core/partitions/boot_sectors.h"
#include "core/partitions/partition_types.h"

uint8_t unit_letter_at(const partition_table &t, uint8_t first_unit_letter, int16_t n) {
  uint8_t letter = first_unit_letter;
  for (int16_t before = 1; before < n; ++before)
    if (is_unit_type(t.type_of(before)))
      ++letter;
  return letter;
}
