// --backup PREFIX: a disk's sector 0 as read at start, kept in a file of its
// own before the first write, so that `dd conv=notrunc` can put it back.
#pragma once

#include <stdint.h>

// Writes the 512 bytes at `sector` to PREFIX-0x80.bin or PREFIX-0x81.bin (by
// drive), a file that must not exist yet, mode 0600, and syncs it. Returns 0,
// or the errno; a file cut short is removed again.
int save_backup(const char *prefix, uint8_t drive, const uint8_t *sector);
