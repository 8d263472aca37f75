// A rehearsal of a scripted session: the editor runs on the sectors as they
// are read, and what it would do to the machine is held here instead of
// done. Sector writes, unit-driver mode switches and the restart reach no
// disk, no unit and no log while it lasts; they are kept in the order made,
// so that the real run can make exactly those calls afterwards.
#pragma once

#include "platform/services.h"

#include <stdint.h>

// One call the editor made to the machine, in order.
struct held_call {
  enum class kind : uint8_t { mode_switch, write, guard_on, guard_off, restart };
  kind what;
  uint8_t drive;   // a mode switch's drive (1 = A:) or a write's disk (0x80, 0x81)
  uint8_t mode;    // a mode switch's byte
  uint8_t count;   // a mode switch's byte count
  int16_t written; // a write's sector in held_effects::sectors
};

struct held_effects {
  // Every change writes both disks at most once, and so does leaving.
  static constexpr int max_writes = 2 * 64 + 2;
  static constexpr int max_calls = 4 * 64 + 8 + max_writes;
  // Per disk, 0x80 then 0x81: the first read of the run.
  bool read[2];
  disk_status read_status[2];
  uint8_t sector_read[2][sector_size];
  // The calls in order, the sectors of the writes among them; `overflow`:
  // more calls were made than are kept, so they cannot be made again.
  held_call calls[max_calls];
  int call_count;
  uint8_t sectors[max_writes][sector_size];
  int sector_count;
  bool overflow;
};

// The services of platform/services.h that act on the machine, as a run
// makes them for real. The hosted program names them once, at its start;
// disk_transfer, guard_writes, send_control_data and restart_machine make
// these or the held ones, as start_rehearsal and end_rehearsal choose, so
// that no service asks which kind of run it is in.
struct machine_calls {
  disk_status (*transfer)(uint8_t op, uint8_t drive, uint8_t *image);
  void (*guard)(bool on);
  void (*mode_switch)(uint8_t drive, const uint8_t *data, uint16_t count);
  void (*restart)();
};
void set_real_machine_calls(const machine_calls &calls);

// From here on every effect is held (a read is made for real and kept), and
// what an earlier rehearsal held is forgotten; then the real calls again.
void start_rehearsal();
void end_rehearsal();
const held_effects &held();

// Read from the calls held: the sector of the last write of disk d (0 for
// 0x80), nullptr when none was held; whether a restart was.
const uint8_t *last_held_write(const held_effects &h, int d);
bool restart_held(const held_effects &h);
