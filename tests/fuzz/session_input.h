// How a fuzz input becomes one session on the sim machine: the two sectors,
// the unit driver's answers, the extended-error registers, a fault schedule
// for the disk calls and the key stream. Every byte sequence is a valid input;
// what runs out reads as zero.
//
// Layout, in order:
//   layout byte      bits 0-1 disk 0x80 marker (0: 4 entries, 1: 16, 2: two
//                    raw bytes follow, 3: the 4-entry bytes swapped), bits 2-3
//                    disk 0x81 (0: absent, 1: 4 entries, 2: 16, 3: raw bytes)
//   filler seed      one byte per disk: every byte of the sector not set below
//   entries          per entry of each present disk (4, or 16 for a 16-entry
//                    marker): boot selector, type selector, size selector,
//                    each possibly followed by raw bytes (see read_entry)
//   patches          count byte (low 3 bits), then (offset low, offset high
//                    bit 0 = disk, value) per patch: any byte of any sector
//   units            count byte (low 2 bits), then (drive 1..26, reply 0,
//                    reply 1) per answering unit
//   extended error   code low, code high, class, action, locus
//   faults           count byte (low 4 bits), then per disk call from the
//                    first: selector (0: no fault; else bits 0-3 the AX code,
//                    bit 4 carry, bit 5 this and every later call fail, bit 7
//                    two raw AX bytes follow)
//   keys             the rest: bytes below 0xF0 pick from key_alphabet, 0xF0
//                    and above take the next byte as it is
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/sim/sim_machine.h"

namespace fuzz {

constexpr const char key_alphabet[] = "0123456789RWDrwd\r\r\r\x08\x03xZ";

struct fault_step {
  disk_status status; // ax 0: the call goes through
  bool sticky;        // every later call fails the same way
};

struct session {
  uint8_t sectors[2][512];
  bool present[2];
  std::vector<fault_step> faults;
  std::vector<uint8_t> keys;
};

// Decodes `data` and sets up the current sim machine with it (after a reset).
session load_session(const uint8_t *data, size_t size);

} // namespace fuzz
