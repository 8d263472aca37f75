/*
 * Puts sectors, unit-driver answers and keystrokes into the current sim machine before a run, and
 * afterwards reads sectors, console bytes and recorded disk calls back out of it. Both sides share
 * that one machine, which SetUp resets, so a test prepares it before run() and checks it after.
 * Each sector placed is also remembered, so a test can tell whether a run changed the disk.
 */
#include "editor_fixture.h"

#include <string.h>

namespace test {

sector make_sector(int entries, const std::vector<entry> &es) {
  images::boot_sector b = entries == 4 ? images::boot_sector::four_entries()
                          : entries == 16
                              ? images::boot_sector::sixteen_entries()
                              : images::boot_sector(images::filler(images::marker_offset),
                                                    images::filler(images::marker_offset + 1));
  for (size_t i = 0; i < es.size(); ++i)
    b.set(static_cast<int>(i) + 1, es[i]);
  return b.bytes();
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
  // The search resumes one byte on, so overlapping matches count: "aa" stands twice in "aaa".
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
  // Units are indexed from 1: 'A' gives 1, 'C' gives 3.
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
  // The whole console output is replayed into a fresh model at every call.
  s.feed(sim::current().console);
  return s;
}

std::vector<uint8_t> editor_test::writes() const {
  std::vector<uint8_t> out;
  for (const auto &call : sim::current().disk_calls)
    if (call.op == op_write)
      out.push_back(call.drive);
  return out;
}

} // namespace test
