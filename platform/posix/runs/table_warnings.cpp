/*
 * Turns what check_table finds in a disk's sector 0 into English sentences and hands them, one at
 * a time, to a callback. warn_tables_read goes through the sectors the editor holds in memory;
 * each passes through warn_table to for_each_table_warning, which sets the number of entries and
 * the disk size for the check. Each finding is worded by warning_text, whose one static buffer is
 * shared by all calls, so a sentence lasts only until the next is built.
 */
#include "platform/posix/runs/table_warnings.h"

#include "core/editor/editor_state.h"
#include "core/partitions/boot_sectors.h"
#include "core/terminal/text_builder.h"
#include "platform/posix/disks/disk_images.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/text/decimal.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"

namespace {

// The unit of an entry's start and count, in bytes: the one place that
// says it, for the size of a disk and for the sectors a warning names.
constexpr uint64_t entry_unit_bytes = 512;

struct sectors {
  uint64_t first, last; // last may lie beyond 32 bits
};

// Both ends are inclusive, hence the minus 1: a start of 63 and a count of 100 give 63 to 162. The
// sum is made in 64 bits, so a start of 0xFFFFFFFF with a count of 2 ends at 0x100000000 instead
// of wrapping to 0.
sectors sectors_of(const uint8_t *sector, int16_t k) {
  const uint64_t first = entry_first_sector(sector, k);
  return {first, first + entry_count(sector, k) - 1};
}

// A count past 32 bits in decimal.
void put_count(text_builder &line, uint64_t n) {
  // The largest 64-bit value has 20 decimal digits. No terminating zero is relied on: the returned
  // count bounds the loop.
  char digits[20];
  const int count = decimal_digits(n, digits);
  for (int i = 0; i < count; ++i)
    line.put_char(digits[i]);
}

// "entry K (sectors FIRST to LAST)".
void put_entry(text_builder &line, const uint8_t *sector, int16_t k) {
  const sectors s = sectors_of(sector, k);
  line.put_text("entry ");
  line.put_signed(k);
  line.put_text(" (sectors ");
  put_count(line, s.first);
  line.put_text(" to ");
  put_count(line, s.last);
  line.put_char(')');
}

// "1", "1 and 3", "1, 2 and 4": entry numbers as a sentence lists them.
void put_entry_numbers(text_builder &line, const int16_t *entries, int16_t count) {
  for (int16_t i = 0; i < count; ++i) {
    // With three entries, 1, 2 and 4, the second gets a comma and the last gets "and"; with two,
    // only "and" is used.
    line.put_text(i == 0 ? "" : i + 1 < count ? ", " : " and ");
    line.put_signed(entries[i]);
  }
}

// The words of one finding.
const char *warning_text(const table_finding &f, const uint8_t *sector, bool device,
                         const disk_extent &size) {
  // Static so that the pointer stays good after the return; a callback that keeps the text must
  // copy it.
  static char text[512];
  text_builder line(text, sizeof text);
  switch (f.what) {
  case table_finding_kind::active_entries: {
    int16_t active[4];
    int16_t count = 0;
    // Bit k stands for entry k and bit 0 is not used: a mask of 0x0A lists entries 1 and 3.
    for (int16_t k = 1; k <= 4; ++k)
      if ((f.entries >> k) & 1)
        active[count++] = k;
    line.put_signed(count);
    line.put_text(" active entries on disk 0x80 (entries ");
    put_entry_numbers(line, active, count);
    line.put_text("): a PC boots from none of them; a ZAN move to another of entries 1 to 4 (D in "
                  "the editor, --set N=zan) leaves that one the only active one");
    break;
  }
  case table_finding_kind::protective_gpt:
    line.put_text("entry ");
    line.put_signed(f.entry);
    line.put_text(" has type 0xEE, a GPT's protective entry: the disk holds a GPT, whose "
                  "partitions this program does not see");
    break;
  case table_finding_kind::no_boot_signature:
    line.put_text("no boot signature at 0x1FE (the bytes there: ");
    line.put_hex(sector[0x1FE], 2);
    line.put_char(' ');
    line.put_hex(sector[0x1FF], 2);
    line.put_text(", not 55 AA): a PC BIOS does not boot disk 0x80 until 55 AA are written there");
    break;
  case table_finding_kind::overlap:
    put_entry(line, sector, f.entry);
    line.put_text(" overlaps ");
    put_entry(line, sector, f.other);
    line.put_text(": a write to either partition can destroy the other");
    break;
  case table_finding_kind::inside:
    put_entry(line, sector, f.entry);
    line.put_text(" lies inside ");
    put_entry(line, sector, f.other);
    line.put_text(": left over from an earlier table, as a tool that knows only entries 1 to 4 "
                  "leaves it; zeroing its 16 bytes at 0x");
    line.put_hex(entry_offset_in_sector(f.entry), 3);
    line.put_text(" removes it");
    break;
  case table_finding_kind::past_end:
    put_entry(line, sector, f.entry);
    line.put_text(" reaches past the end of the ");
    line.put_text(device ? "device" : "image");
    line.put_text(", ");
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    put_count(line, static_cast<uint64_t>(size.high) << 32 | size.low);
    line.put_text(" sectors of ");
    put_count(line, entry_unit_bytes);
    line.put_text(" bytes");
    break;
  }
  return text;
}

void tell_warning(const char *text, void *path) {
  tell("%s: warning: %s", shown_path(static_cast<const char *>(path)), text);
}

} // namespace

void for_each_table_warning(const uint8_t *sector, uint8_t drive, const disk_bytes &disk,
                            void (*say)(const char *text, void *context), void *context) {
  // A layout marker that gives no entries ends here, and the callback is not called.
  const int16_t entries = entries_for_marker(layout_marker(sector));
  if (entries == 0)
    return;
  disk_extent size{false, 0, 0};
  if (disk.known) {
    // A last partial unit is dropped: 1,000,000 bytes make 1953 units. A disk of 3 TiB has
    // 0x180000000 units, split into high 1 and low 0x80000000.
    const uint64_t units = disk.bytes / entry_unit_bytes;
    size = disk_extent{true, static_cast<uint32_t>(units >> 32), static_cast<uint32_t>(units)};
  }
  table_findings found;
  check_table(sector, drive, entries, size, found);
  for (int16_t i = 0; i < found.count; ++i)
    say(warning_text(found.found[i], sector, disk.device, size), context);
}

// Worded for two or more entries; put_booted calls it only then.
void put_active_entries(text_builder &words, const int16_t *active, int16_t count) {
  words.put_text("entries ");
  put_entry_numbers(words, active, count);
  words.put_text(count == 2 ? " are both active" : " are all active");
}

void warn_table(const uint8_t *sector, uint8_t drive, const char *path, const disk_bytes &size) {
  // The context is a plain void pointer, so const is cast away here; tell_warning puts it back
  // before reading the path.
  for_each_table_warning(sector, drive, size, tell_warning, const_cast<char *>(path));
}

void warn_tables_read() {
  // The sectors lie one after another in memory, disk 0x80 first, and a disk that was not read is
  // skipped.
  for (int d = 0; d < editor.partitions.disks_read; ++d)
    warn_table(editor.partitions.boot_sectors + sector_size * d,
               static_cast<uint8_t>(first_disk + d), disk_image_path(d), disk_image_size(d));
}
