// The four-entry disks that the DOS runs (DOSBox and the PC rig) share.
#pragma once

#include "boot_sector_image.h"

namespace dos_runs {

// 1 ZAN active, 2 read-only, 3 write/read, 4 extended ZAN.
inline images::boot_sector four_first() {
  images::boot_sector s = images::boot_sector::four_entries();
  s.set(1, {0x80, 0x04, 409600}).set(2, {0x00, 0x50, 20480});
  s.set(3, {0x00, 0x51, 8190}).set(4, {0x00, 0x05, 2000000});
  return s;
}

// The first disk as other programs leave it: entry 3 active besides entry
// 1, which a PC's boot code refuses; a ZAN move must leave only its own.
inline images::boot_sector four_first_two_active() {
  images::boot_sector s = four_first();
  s.set(3, {0x80, 0x51, 8190});
  return s;
}

// A second disk with an active entry 4 of its own, which a move on the first
// disk must leave alone (and which a PC never boots: it boots only disk
// 0x80's).
inline images::boot_sector four_second() {
  images::boot_sector s = images::boot_sector::four_entries();
  s.set(1, {0x00, 0x50, 99}).set(2, {0x00, 0x83, 2048});
  s.set(3, {0x00, 0x96, 3}).set(4, {0x80, 0x51, 1000000});
  return s;
}

} // namespace dos_runs
