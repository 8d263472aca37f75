// The drive letters of the unit driver's partitions. The read-only and
// write/read partitions are its units in numbering order, the first at the
// letter its probe answered: the listing shows that letter and the mode
// switch goes to its drive, so both take it from here.
#pragma once

#include <stdint.h>

#include "core/partitions/boot_sectors.h"

// The running unit letter of every partition, letters[n - 1] for partition
// n: first_unit_letter moved on by one for every read-only and write/read
// partition before n. It has no upper limit: after Z come the following
// character codes.
void unit_letters(const partition_table &t, uint8_t first_unit_letter,
                  uint8_t (&letters)[max_partitions]);
