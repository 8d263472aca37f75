// The type change of the selected partition: read-only, write/read, or the
// move of the ZAN partition.
#pragma once

#include <stdint.h>

enum class change_outcome : uint8_t { applied, left };

// The new-type prompt for selected_part and what follows from the answer.
// applied: the change is in the images and the partition index (the caller
// redraws the listing); left: the operator left, nothing was changed.
change_outcome change_type();

// True when partition n's type may be changed; otherwise the message is
// shown.
bool check_changeable(int16_t n);

enum class new_active : uint8_t { not_needed, chosen, left };

// When selected_part is one of 1 to 4 and the active partition (boot
// indicator 0x80), asks which partition becomes the ZAN partition in its
// place and makes it the one active entry among 1 to 4.
new_active choose_new_active();

// The last of the partitions 1 to 4, other than `except`, whose boot
// indicator is nonzero now; 0 when there is none.
int16_t current_zan_partition(int16_t except);

// The type byte a partition receives when it becomes the ZAN partition.
uint8_t new_zan_type(int16_t n);
