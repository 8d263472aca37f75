#include "platform/posix/runs/table_warnings.h"

#include "core/editor/editor_state.h"
#include "core/partitions/boot_sectors.h"
#include "platform/posix/disks/disk_images.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"

#include <stdio.h>

namespace {

// The unit of an entry's start and count, in bytes: the one place that
// says it, for the size of a disk and for the sectors a warning names.
constexpr uint64_t entry_unit_bytes = 512;

struct sectors {
  uint64_t first, last; // last may lie beyond 32 bits
};

sectors sectors_of(const uint8_t *sector, int16_t k) {
  const uint64_t first = entry_first_sector(sector, k);
  return {first, first + entry_count(sector, k) - 1};
}

// "entry K (sectors FIRST to LAST)".
int put_entry(char *at, size_t room, const uint8_t *sector, int16_t k) {
  const sectors s = sectors_of(sector, k);
  return snprintf(at, room, "entry %d (sectors %llu to %llu)", k,
                  static_cast<unsigned long long>(s.first),
                  static_cast<unsigned long long>(s.last));
}

// The words of one finding.
const char *warning_text(const table_finding &f, const uint8_t *sector, bool device,
                         const disk_extent &size) {
  static char text[512];
  char first[96], second[96];
  switch (f.what) {
  case table_finding_kind::active_entries: {
    int count = 0, said = 0;
    for (int k = 1; k <= 4; ++k)
      count += (f.entries >> k) & 1;
    int at = snprintf(text, sizeof text, "%d active entries on disk 0x80 (entries ", count);
    for (int k = 1; k <= 4; ++k) {
      if (((f.entries >> k) & 1) == 0)
        continue;
      ++said;
      at += snprintf(text + at, sizeof text - static_cast<size_t>(at), "%s%d",
                     said == 1       ? ""
                     : said == count ? " and "
                                     : ", ",
                     k);
    }
    snprintf(text + at, sizeof text - static_cast<size_t>(at),
             "): a PC boots from none of them; a ZAN move to another of entries 1 to 4 (D in "
             "the editor, --set N=zan) leaves that one the only active one");
    break;
  }
  case table_finding_kind::protective_gpt:
    snprintf(text, sizeof text,
             "entry %d has type 0xEE, a GPT's protective entry: the disk holds a GPT, whose "
             "partitions this program does not see",
             f.entry);
    break;
  case table_finding_kind::no_boot_signature:
    snprintf(text, sizeof text,
             "no boot signature at 0x1FE (the bytes there: %02X %02X, not 55 AA): a PC BIOS does "
             "not boot disk 0x80 until 55 AA are written there",
             sector[0x1FE], sector[0x1FF]);
    break;
  case table_finding_kind::overlap:
    put_entry(first, sizeof first, sector, f.entry);
    put_entry(second, sizeof second, sector, f.other);
    snprintf(text, sizeof text, "%s overlaps %s: a write to either partition can destroy the other",
             first, second);
    break;
  case table_finding_kind::inside:
    put_entry(first, sizeof first, sector, f.entry);
    put_entry(second, sizeof second, sector, f.other);
    snprintf(text, sizeof text,
             "%s lies inside %s: left over from an earlier table, as a tool that knows only "
             "entries 1 to 4 leaves it; zeroing its 16 bytes at 0x%03X removes it",
             first, second, entry_offset_in_sector(f.entry));
    break;
  case table_finding_kind::past_end: {
    put_entry(first, sizeof first, sector, f.entry);
    const uint64_t total = static_cast<uint64_t>(size.high) << 32 | size.low;
    snprintf(text, sizeof text, "%s reaches past the end of the %s, %llu sectors of %llu bytes",
             first, device ? "device" : "image", static_cast<unsigned long long>(total),
             static_cast<unsigned long long>(entry_unit_bytes));
    break;
  }
  }
  return text;
}

void tell_warning(const char *text, void *path) {
  tell("%s: warning: %s", shown_path(static_cast<const char *>(path)), text);
}

} // namespace

void for_each_table_warning(const uint8_t *sector, uint8_t drive, const disk_bytes &disk,
                            void (*say)(const char *text, void *context), void *context) {
  const int16_t entries = entries_for_marker(layout_marker(sector));
  if (entries == 0)
    return;
  disk_extent size{false, 0, 0};
  if (disk.known) {
    const uint64_t units = disk.bytes / entry_unit_bytes;
    size = disk_extent{true, static_cast<uint32_t>(units >> 32), static_cast<uint32_t>(units)};
  }
  table_findings found;
  check_table(sector, drive, entries, size, found);
  for (int16_t i = 0; i < found.count; ++i)
    say(warning_text(found.found[i], sector, disk.device, size), context);
}

void warn_table(const uint8_t *sector, uint8_t drive, const char *path, const disk_bytes &size) {
  for_each_table_warning(sector, drive, size, tell_warning, const_cast<char *>(path));
}

void warn_tables_read() {
  for (int d = 0; d < editor.partitions.disks_read; ++d)
    warn_table(editor.partitions.boot_sectors + sector_size * d,
               static_cast<uint8_t>(first_disk + d), disk_image_path(d), disk_image_size(d));
}
