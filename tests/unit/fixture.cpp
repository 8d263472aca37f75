/*
 * Builds 512-byte partition sectors for the simulated machine and reads back what a run left
 * there. set_disk stores a sector both in the machine and in original_, so differing_offsets can
 * later tell which bytes a run changed. Disks, units and keys are set before the run; screen, disk
 * and writes are read after it.
 */
#include "fixture.h"

#include <string.h>

#include <algorithm>

namespace test {

// Entries 1 to 4 go upward from 0x1BE to 0x1EE; 5 to 16 go downward from 0xEC to 0x3C, so entry 5
// ends just below the marker at 0xFC.
int entry_pos(int k) { return k <= 4 ? 0x1AE + 16 * k : 0x13C - 16 * k; }

sector make_sector(int entries, const std::vector<entry> &es) {
  sector s;
  for (int i = 0; i < 512; ++i)
    s[i] = static_cast<uint8_t>(0x11 + i * 7); // never mistaken for a marker or a type
  // With another count, such as 0, these two bytes keep their filler, which gives a disk of
  // unknown layout.
  if (entries == 4 || entries == 16) {
    s[0xFC] = 0xAA;
    s[0xFD] = entries == 4 ? 0x55 : 0x60;
  }
  s[0x1FE] = 0x55;
  s[0x1FF] = 0xAA;
  // Entries of the layout that are not given are empty; the filler stays in
  // the bytes of an entry that the editor never looks at.
  size_t count = std::max(es.size(), size_t(entries == 16 ? 16 : 4));
  for (size_t i = 0; i < count; ++i) {
    entry e = i < es.size() ? es[i] : entry{};
    int at = entry_pos(static_cast<int>(i) + 1);
    s[at] = e.boot;
    s[at + 4] = e.type;
    // Least significant byte first: 40960 is stored as 00 A0 00 00.
    for (int b = 0; b < 4; ++b)
      s[at + 12 + b] = static_cast<uint8_t>(e.sectors >> (8 * b));
  }
  return s;
}

std::vector<int> differing_offsets(const sector &a, const sector &b) {
  std::vector<int> out;
  for (int i = 0; i < 512; ++i)
    if (a[i] != b[i])
      out.push_back(i);
  return out;
}

size_t count_of(const std::string &haystack, const std::string &needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

void editor_test::set_disk(int index, const sector &s) {
  m().disks[index].present = true;
  memcpy(m().disks[index].sector, s.data(), 512);
  original_[index] = s;
}

sector editor_test::disk(int index) const {
  sector s;
  memcpy(s.data(), sim::current().disks[index].sector, 512);
  return s;
}

void editor_test::set_unit(char letter) {
  // 'D' becomes drive 4; the zero second byte below is what makes the probe stop there.
  int drive = letter - 'A' + 1;
  m().units[drive].answers = true;
  m().units[drive].reply[0] = static_cast<uint8_t>(letter);
  m().units[drive].reply[1] = 0;
}

void editor_test::keys(const std::string &k) {
  for (char c : k)
    m().keys.push_back(static_cast<uint8_t>(c));
}

screen_model editor_test::screen() const {
  screen_model s;
  s.feed(sim::current().console);
  return s;
}

std::vector<uint8_t> editor_test::writes() const {
  std::vector<uint8_t> out;
  for (const auto &call : sim::current().disk_calls)
    if (call.op == 3)
      out.push_back(call.drive);
  return out;
}

} // namespace test
