// Shared set-up of the editor tests: sectors with recognisable filler, the
// sim machine, and a screen model of what the console was sent.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "boot_sector_image.h"
#include "platform/sim/sim_machine.h"
#include "screen_model.h"

namespace test {

using sector = std::array<uint8_t, 512>;

// Boot indicator, type and sector count of one entry.
using entry = images::partition;

// Offset of entry k (1..16) within its sector.
inline int entry_pos(int k) { return static_cast<int>(images::entry_offset(k)); }

// A sector of test filler (boot_sector_image.h) with the layout marker of
// 4 or 16 entries (any other count leaves the filler there) and the given
// entries (entry k at index k - 1); the other entries of the layout empty.
sector make_sector(int entries, const std::vector<entry> &es);

// Offsets within a sector at which two sectors differ.
std::vector<int> differing_offsets(const sector &a, const sector &b);

// How often `needle` stands in `haystack`.
size_t count_of(const std::string &haystack, const std::string &needle);

class editor_test : public ::testing::Test {
protected:
  void SetUp() override { sim::reset(); }

  sim::machine &m() { return sim::current(); }
  void set_disk(int index, const sector &s);
  sector disk(int index) const;
  // The unit driver answers at this drive letter with (letter, 0).
  void set_unit(char letter);
  void keys(const std::string &k);
  sim::run_result run() { return sim::run(); }
  screen_model screen() const;
  // The disk calls of the run that were writes, as (drive) in order.
  std::vector<uint8_t> writes() const;

  sector original_[2] = {};
};

} // namespace test
