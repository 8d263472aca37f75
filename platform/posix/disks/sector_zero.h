// Sector 0 of an image, the only sector the hosted program reads or writes:
// the one read and the one write of it, and its layout marker.
#pragma once

#include <stdint.h>

// Reads the 512 bytes of sector 0 whole into `sector`, again after a short
// read, as the disk holds them now: a block device's sector is read past
// the device's page cache, which another program's write through another
// name of the disk does not reach. Returns 0, the errno of a failed read,
// or -1 when the image ends before its 512th byte.
int read_sector_zero(int fd, uint8_t *sector);

// Writes the bytes of `sector` that differ from `now` (sector 0 as just read
// for the check before the write) over sector 0, again after a short write,
// past a block device's page cache as it is read; no other byte of the disk
// changes, so that another program's change of one made after the check
// stays. Returns 0 or the errno (ENOSPC when nothing more goes in); the
// caller syncs.
int write_sector_zero(int fd, const uint8_t *sector, const uint8_t *now);

// The layout marker of a sector: the little-endian word at 0x0FC.
uint16_t layout_marker(const uint8_t *sector);

// Whether the marker is one of the two layouts (4 or 16 entries).
bool known_layout(uint16_t marker);
