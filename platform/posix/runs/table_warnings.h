// The warnings about a disk's table of entries, in one place: --list (on
// standard error and in its document), --set and --dry-run and the keyed
// editor at its end say the same words. A warning refuses nothing.
#pragma once

#include "core/partitions/table_checks.h"
#include "core/terminal/text_builder.h"
#include "platform/posix/disks/sector_zero.h"

#include <stdint.h>

// Calls say(text, context) for each warning about `sector`, the first
// sector of BIOS disk `drive`, checked against `size`, that of the image or
// device it was read from (left unchecked when it is not known), in the
// order check_table finds them; nothing for a sector of no known layout. The text lives until the
// next call of `say`.
void for_each_table_warning(const uint8_t *sector, uint8_t drive, const disk_bytes &size,
                            void (*say)(const char *text, void *context), void *context);

// "zantype: PATH: warning: ..." on standard error for each of them.
void warn_table(const uint8_t *sector, uint8_t drive, const char *path, const disk_bytes &size);

// The same for each disk the editor has read, as its sectors are now.
void warn_tables_read();

// "entries 1 and 3 are both active", "entries 1, 2 and 4 are all active":
// the active entries among 1 to 4 of a disk 0x80 that boots none of them
// (`count` at least 2).
void put_active_entries(text_builder &words, const int16_t *active, int16_t count);
