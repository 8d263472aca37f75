#include "core/partitions/table_checks.h"

#include "core/partitions/boot_sectors.h"
#include "core/partitions/partition_types.h"
#include "platform/services.h"

namespace {

uint32_t little_endian_32(const uint8_t *b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

// The sector after an entry's last one: a 33-bit number, start + count,
// kept as its low 32 bits and the carry (the core has no 64-bit numbers).
struct entry_end {
  uint32_t low;
  uint32_t carry;
};

// An entry that takes part in the range checks.
struct entry_range {
  bool used;
  uint32_t first, count;
  entry_end end;
};

entry_range range_of(const uint8_t *sector, int16_t k) {
  const uint8_t *entry = sector + entry_offset_in_sector(k);
  entry_range r{};
  r.first = entry_first_sector(sector, k);
  r.count = entry_count(sector, k);
  r.used = entry[entry_type] != 0 && r.count != 0;
  r.end.low = r.first + r.count;
  r.end.carry = r.end.low < r.first ? 1 : 0;
  return r;
}

bool end_after(const entry_end &a, const entry_end &b) {
  return a.carry != b.carry ? a.carry > b.carry : a.low > b.low;
}

// Whether two ranges, neither of them empty, share a sector: the later
// start lies before the end of the earlier one. Told from the distance
// between the starts, which fits 32 bits where the ends may not.
bool overlaps(const entry_range &a, const entry_range &b) {
  return a.first >= b.first ? a.first - b.first < b.count : b.first - a.first < a.count;
}

bool lies_inside(const entry_range &inner, const entry_range &outer) {
  return inner.first >= outer.first && !end_after(inner.end, outer.end);
}

bool past_end(const entry_range &r, const disk_extent &size) {
  if (r.end.carry != size.high)
    return r.end.carry > size.high;
  return r.end.low > size.low;
}

void add(table_findings &out, table_finding_kind what, int16_t entry, int16_t other,
         uint16_t entries) {
  if (out.count >= max_table_findings)
    return;
  table_finding &f = out.found[out.count++];
  f.what = what;
  f.entry = static_cast<uint8_t>(entry);
  f.other = static_cast<uint8_t>(other);
  f.entries = entries;
}

} // namespace

int16_t entry_offset_in_sector(int16_t k) {
  return k <= 4 ? static_cast<int16_t>(0x1AE + 16 * k) : static_cast<int16_t>(0x13C - 16 * k);
}

uint32_t entry_first_sector(const uint8_t *sector, int16_t k) {
  return little_endian_32(sector + entry_offset_in_sector(k) + 8);
}

uint32_t entry_count(const uint8_t *sector, int16_t k) {
  return little_endian_32(sector + entry_offset_in_sector(k) + entry_sector_count);
}

void check_table(const uint8_t *sector, uint8_t drive, int16_t entries, const disk_extent &size,
                 table_findings &out) {
  out.count = 0;
  // Only disk 0x80 is booted: the active entries and the signature matter
  // there alone.
  if (drive == first_disk) {
    uint16_t active = 0;
    int16_t count = 0;
    for (int16_t k = 1; k <= 4; ++k) {
      if (is_zan_active(sector[entry_offset_in_sector(k) + entry_boot_indicator])) {
        active = static_cast<uint16_t>(active | 1u << k);
        ++count;
      }
    }
    if (count > 1)
      add(out, table_finding_kind::active_entries, 0, 0, active);
    if (sector[0x1FE] != 0x55 || sector[0x1FF] != 0xAA)
      add(out, table_finding_kind::no_boot_signature, 0, 0, 0);
  }
  for (int16_t k = 1; k <= 4; ++k) {
    if (sector[entry_offset_in_sector(k) + entry_type] == type_protective_gpt)
      add(out, table_finding_kind::protective_gpt, k, 0, 0);
  }
  for (int16_t k = 1; k <= entries; ++k) {
    const entry_range r = range_of(sector, k);
    if (!r.used)
      continue;
    int16_t container = 0, overlapped = 0;
    for (int16_t j = 1; j < k && j <= 4; ++j) {
      const entry_range outer = range_of(sector, j);
      if (k > 4 && container == 0 && outer.used && lies_inside(r, outer))
        container = j;
    }
    for (int16_t j = 1; container == 0 && overlapped == 0 && j < k; ++j) {
      const entry_range other = range_of(sector, j);
      if (other.used && overlaps(r, other))
        overlapped = j;
    }
    if (container != 0)
      add(out, table_finding_kind::inside, k, container, 0);
    else if (overlapped != 0)
      add(out, table_finding_kind::overlap, k, overlapped, 0);
    if (size.known && past_end(r, size))
      add(out, table_finding_kind::past_end, k, 0, 0);
  }
}
