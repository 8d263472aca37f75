// A scriptable machine in memory for the unit tests: two optional disks with
// injectable faults, a unit driver, a key queue and the console transcript.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace sim {

struct disk {
  bool present = false;
  uint8_t sector[sector_size] = {};
  // The logical sector in 512-byte units, as disk_sector_units answers.
  uint8_t sector_units = 1;
};

// One disk call as it was made, with its outcome.
struct disk_call {
  uint8_t op;    // op_read or op_write
  uint8_t drive; // first_disk or second_disk
  disk_status result;
  bool guarded; // made between guard_writes(true) and guard_writes(false)
};

// A drive's answer to the unit probe.
struct unit_answer {
  bool answers = false; // false: the request is refused (carry set)
  uint8_t reply[2] = {0, 0};
};

struct mode_switch {
  uint8_t drive;
  uint8_t mode;
  uint16_t count;
};

struct machine {
  disk disks[2]; // 0x80, 0x81
  // Decides the outcome of the disk call numbered `index` (1-based, over all
  // disk calls of the run). Returning true with a nonzero ax makes the call
  // fail: a failed read leaves the image, a failed write the disk unchanged.
  std::function<bool(uint32_t index, uint8_t op, uint8_t drive, disk_status &fault)> fault;
  extended_error ext_error{0, 0, 0, 0};
  unit_answer units[27]; // index = drive number 1..26
  std::deque<uint8_t> keys;
  // Called each time the program asks for a key, before the key is taken:
  // the program is then between two answers.
  std::function<void()> on_key;

  // What the program did.
  std::string console;
  bool wrote_0xff = false;
  std::vector<disk_call> disk_calls;
  std::vector<uint8_t> probes; // drives asked, in order
  std::vector<mode_switch> mode_switches;
  int restarts = 0;
  bool guard_on = false;
  int guard_misuses = 0; // a guard opened twice or closed while not open
  int extended_error_calls = 0;
};

// The machine the services act on.
machine &current();
// A fresh machine: no disks, no keys, no unit driver.
void reset();

struct run_result {
  bool input_ended; // the keys ran out before the program ended
  int exit_status;  // when it ended by itself
};

// Runs the editor on the current machine until it ends or the keys run out.
run_result run();

} // namespace sim
