// The drive letters of the unit driver's partitions. The read-only and
// write/read partitions are its units in numbering order, the first at the
// letter its probe answered: the listing shows that letter and the mode
// switch goes to its drive, so both take it from here.
#pragma once

#include <stdint.h>

struct partition_table;

// The running unit letter at partition n: first_unit_letter moved on by one
// for every read-only and write/read partition before n. It has no upper
// limit: after Z come the following character codes.
uint8_t unit_letter_at(const partition_table &t, uint8_t first_unit_letter, int16_t n);
