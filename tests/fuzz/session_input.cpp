/*
 * Turns a fuzzer's byte string into one complete session and loads it into the current sim
 * machine. A single reader moves through the input from front to back, so the order of the reads
 * is the input format: moving, adding or dropping one gives every later byte another meaning. The
 * sectors are built in the session in layers (filler, marker and entries, patches) and copied to
 * the machine only when finished. The machine gets a fault callback with its own copy of the
 * schedule, while the returned session keeps the decoded data for the caller.
 */
#include "session_input.h"
#include "boot_sector_image.h"

#include <string.h>

namespace fuzz {
namespace {

struct reader {
  const uint8_t *data;
  size_t size;
  size_t at = 0;

  // Past the end it returns 0 and leaves `at` alone, so callers need no length checks.
  uint8_t byte() { return at < size ? data[at++] : 0; }
  bool empty() const { return at >= size; }
};

// Types the editor treats differently, so that short inputs reach each road.
constexpr uint8_t type_choices[] = {0x01, 0x04, 0x05, 0x50, 0x51, 0x00, 0x96, 0xFF,
                                    0x01, 0x04, 0x50, 0x51, 0x50, 0x51, 0x02};

void read_entry(reader &in, uint8_t *sector, int k) {
  images::partition p;
  uint8_t boot = in.byte();
  // 0 and 0x80 mostly; a selector with both low bits set is itself the value.
  p.boot_indicator = (boot & 3) == 0 ? 0x00 : (boot & 3) == 3 ? boot : 0x80;
  uint8_t type = in.byte();
  // The table has 15 entries, so only remainder 15 falls through to a raw byte: selector 0x1F
  // takes the next byte as the type.
  p.type = type % 16 < sizeof type_choices ? type_choices[type % 16] : in.byte();
  uint8_t size = in.byte();
  switch (size & 3) {
  case 0:
    // The low two bits are clear here, so the sizes run from 0 through 388 (4 * 97) up to 24444
    // (252 * 97).
    p.sectors = static_cast<uint32_t>(size) * 97;
    break;
  case 1:
    p.sectors = 32679; // the largest 12-bit-table ZAN partition
    break;
  case 2:
    p.sectors = 32680;
    break;
  default:
    for (int b = 0; b < 4; ++b)
      p.sectors |= static_cast<uint32_t>(in.byte()) << (8 * b);
  }
  images::put_entry(sector, k, p);
}

// Sets the marker of a sector; returns how many entries to describe.
int read_marker(reader &in, uint8_t *sector, int choice) {
  switch (choice) {
  case 0:
    images::put_marker(sector, 0xAA, 0x55);
    return 4;
  case 1:
    images::put_marker(sector, 0xAA, 0x60);
    return 16;
  case 2: {
    // Read in its own statement because C++ leaves the evaluation order of function arguments
    // open.
    const uint8_t at_fc = in.byte();
    images::put_marker(sector, at_fc, in.byte());
    return 4;
  }
  default:
    images::put_marker(sector, 0x55, 0xAA);
    return 4;
  }
}

} // namespace

session load_session(const uint8_t *data, size_t size) {
  sim::reset();
  sim::machine &m = sim::current();
  session s{};
  reader in{data, size};

  uint8_t layout = in.byte();
  int choice[2] = {layout & 3, 0};
  s.present[0] = true;
  s.present[1] = ((layout >> 2) & 3) != 0;
  // An absent disk gets -1, which the `present` check below keeps from read_marker.
  choice[1] = ((layout >> 2) & 3) - 1; // 0: 4, 1: 16, 2: raw
  for (int d = 0; d < 2; ++d) {
    // Read for an absent disk too, so the layout does not shift.
    uint8_t seed = in.byte();
    for (int i = 0; i < 512; ++i)
      s.sectors[d][i] = static_cast<uint8_t>(seed + i * 37 + (i >> 3));
  }
  for (int d = 0; d < 2; ++d) {
    if (!s.present[d])
      continue;
    int entries = read_marker(in, s.sectors[d], choice[d]);
    for (int k = 1; k <= entries; ++k)
      read_entry(in, s.sectors[d], k);
  }
  int patches = in.byte() & 7;
  for (int p = 0; p < patches; ++p) {
    uint8_t low = in.byte();
    uint8_t high = in.byte();
    // Low 0xFE with high 0x03 is offset 510 on disk 0x81.
    int offset = low | (high & 1) << 8;
    s.sectors[(high >> 1) & 1][offset] = in.byte();
  }
  for (int d = 0; d < 2; ++d) {
    m.disks[d].present = s.present[d];
    memcpy(m.disks[d].sector, s.sectors[d], 512);
  }

  int units = in.byte() & 3;
  for (int u = 0; u < units; ++u) {
    int drive = 1 + in.byte() % 26;
    m.units[drive].answers = true;
    m.units[drive].reply[0] = in.byte();
    m.units[drive].reply[1] = in.byte();
  }

  uint8_t code_low = in.byte();
  m.ext_error.code = static_cast<uint16_t>(code_low | in.byte() << 8);
  m.ext_error.error_class = in.byte();
  m.ext_error.action = in.byte();
  m.ext_error.locus = in.byte();

  int faults = in.byte() & 15;
  for (int f = 0; f < faults; ++f) {
    uint8_t sel = in.byte();
    fault_step step{{static_cast<uint16_t>(sel & 15), (sel & 0x10) != 0}, (sel & 0x20) != 0};
    // Raw bytes replace AX only; carry and stickiness still come from the selector.
    if (sel & 0x80) {
      uint8_t low = in.byte();
      step.status.ax = static_cast<uint16_t>(low | in.byte() << 8);
    }
    s.faults.push_back(step);
  }

  while (!in.empty()) {
    uint8_t b = in.byte();
    if (b >= 0xF0) {
      // A trailing escape byte adds no key, where reading on would add a 0.
      if (in.empty())
        break;
      s.keys.push_back(in.byte());
    } else {
      s.keys.push_back(static_cast<uint8_t>(key_alphabet[b % (sizeof key_alphabet - 1)]));
    }
  }
  for (uint8_t k : s.keys)
    m.keys.push_back(k);

  // The schedule covers the first calls; a sticky step goes on failing.
  std::vector<fault_step> schedule = s.faults;
  m.fault = [schedule](uint32_t index, uint8_t, uint8_t, disk_status &fault) {
    for (size_t i = 0; i < schedule.size() && i < index; ++i) {
      const fault_step &step = schedule[i];
      // Calls count from 1, so step i belongs to call i + 1. Steps are tried in order, so an
      // earlier sticky fault wins over the call's own step.
      if (i + 1 == index || (step.sticky && step.status.ax != 0)) {
        if (step.status.ax == 0)
          continue;
        fault = step.status;
        return true;
      }
    }
    return false;
  };
  return s;
}

} // namespace fuzz
