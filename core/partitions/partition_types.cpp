/*
 * Keeps the partition kinds in one table and finds a type byte's row by linear search over
 * inclusive ranges.
 */
#include "core/partitions/partition_types.h"

namespace {

// type bytes, role, name, row form, letter, served, changeable
const partition_type partition_types[] = {
    {0x01, 0x01, partition_role::zan, " ZAN ", row_form::full, 'C', false, true},
    {0x04, 0x04, partition_role::zan, " ZAN ", row_form::full, 'C', false, true},
    {0x05, 0x05, partition_role::extended_zan, "E.ZAN", row_form::extended, 'D', false, false},
    {0x50, 0x50, partition_role::read_only, " R-O ", row_form::full, 0, true, true},
    {0x51, 0x51, partition_role::write_read, " W/R ", row_form::full, 0, true, true},
    {0x96, 0xFF, partition_role::special, "S.PAR", row_form::full, 0, false, false},
};

} // namespace

const partition_type *type_info(uint8_t type) {
  // The ranges don't overlap, so at most one row matches: 0xA0 falls in 0x96 to 0xFF, while 0x00
  // or 0x06 passes every row and yields null.
  for (const partition_type &info : partition_types)
    if (type >= info.first && type <= info.last)
      return &info;
  return nullptr;
}
