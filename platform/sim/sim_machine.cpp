/*
 * Carries out the services the editor calls (disk, console, unit driver, restart) on one global
 * machine in memory. A test calls reset, fills the machine through current and then calls run.
 * Each service takes its answer from that machine and records there what was asked, so the outcome
 * can be read after run returns. When the key queue is empty, console_in jumps back into run,
 * which ends the editor from any depth.
 */
#include "platform/sim/sim_machine.h"

#include <setjmp.h>
#include <string.h>

#include "core/editor/program.h"
#include "core/terminal/prompt.h"

namespace sim {
namespace {

machine the_machine;
jmp_buf input_end;
// True only while run has the editor on the stack: input_end is a valid jump target only then.
bool running = false;

} // namespace

machine &current() { return the_machine; }

void reset() { the_machine = machine{}; }

run_result run() {
  running = true;
  // The editor holds only plain data, so leaving its frames by longjmp when
  // the keys run out skips no destructor.
  if (setjmp(input_end) != 0) {
    running = false;
    return run_result{true, exit_console_ended};
  }
  const exit_status status = zantype_main();
  running = false;
  return run_result{false, status};
}

} // namespace sim

using sim::the_machine;

disk_status disk_transfer(uint8_t op, uint8_t drive, uint8_t *image) {
  // Taken before the call is recorded, so the first call is 1; failed calls count too.
  uint32_t index = static_cast<uint32_t>(the_machine.disk_calls.size() + 1);
  sim::disk &d = the_machine.disks[drive & 1];
  disk_status status{0, false};
  // A fault with ax 0 would read as success, so it is ignored and the transfer takes place.
  bool faulted = the_machine.fault && the_machine.fault(index, op, drive, status) && status.ax != 0;
  if (!faulted) {
    status = disk_status{0, false};
    if (!d.present || (drive != first_disk && drive != second_disk)) {
      status = disk_status{0x0001, true}; // no such disk
    } else if (op == op_read) {
      memcpy(image, d.sector, sizeof d.sector);
    } else if (op == op_write) {
      memcpy(d.sector, image, sizeof d.sector);
    } else {
      status = disk_status{0x0003, true};
    }
  }
  the_machine.disk_calls.push_back(sim::disk_call{op, drive, status, the_machine.guard_on});
  return status;
}

uint8_t disk_sector_units(uint8_t drive) { return the_machine.disks[drive & 1].sector_units; }

void guard_writes(bool on) {
  if (the_machine.guard_on == on)
    ++the_machine.guard_misuses;
  the_machine.guard_on = on;
}

bool receive_control_data(uint8_t drive, uint8_t *reply, uint16_t count) {
  the_machine.probes.push_back(drive);
  // The range check must come before the lookup, since units ends at index 26. True stands for a
  // refused request.
  if (drive < 1 || drive > 26 || !the_machine.units[drive].answers)
    return true;
  for (uint16_t i = 0; i < count && i < 2; ++i)
    reply[i] = the_machine.units[drive].reply[i];
  return false;
}

void send_control_data(uint8_t drive, const uint8_t *data, uint16_t count) {
  the_machine.mode_switches.push_back(sim::mode_switch{drive, data[0], count});
}

extended_error get_extended_error() {
  ++the_machine.extended_error_calls;
  return the_machine.ext_error;
}

void console_out(uint8_t c) {
  if (c == 0xFF)
    the_machine.wrote_0xff = true;
  the_machine.console.push_back(static_cast<char>(c));
}

uint8_t console_in() {
  if (the_machine.on_key)
    the_machine.on_key();
  // Tested after on_key, so the hook can still add keys to an empty queue.
  if (the_machine.keys.empty()) {
    if (sim::running)
      longjmp(sim::input_end, 1);
    return key_return;
  }
  uint8_t key = the_machine.keys.front();
  the_machine.keys.pop_front();
  return key;
}

void restart_machine() { ++the_machine.restarts; }
