#include "platform/posix/disks/disk_refusal.h"

#include "core/editor/disk_calls.h"
#include "core/editor/screen_texts.h"
#include "core/partitions/boot_sectors.h"
#include "core/terminal/line_buffer.h"
#include "core/terminal/text_builder.h"

#include "platform/posix/disks/disk_image.h"
#include "platform/posix/disks/error_codes.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"

#include <stdio.h>

const char *refusal_text(const disk_refusal &r) {
  static char text[200];
  switch (r.what) {
  case disk_refusal::kind::none:
    return "listed";
  case disk_refusal::kind::system_error:
    return error_words(r.error);
  case disk_refusal::kind::not_a_disk:
    return "neither a file nor a block device";
  case disk_refusal::kind::short_image:
    return "shorter than one sector (512 bytes)";
  case disk_refusal::kind::unknown_marker: {
    // The marker is a little-endian word: 0x55AA is the bytes AA 55.
    text_builder words(text, sizeof text);
    words.put_text("not a ZAN disk: neither 0x");
    words.put_hex(marker_4_entries, 4);
    words.put_text(" nor 0x");
    words.put_hex(marker_16_entries, 4);
    words.put_text(" at offset 0x");
    words.put_hex(layout_marker_offset, 2);
    words.put_text(" (the bytes there: ");
    words.put_hex(r.marker & 0xFF, 2);
    words.put_char(' ');
    words.put_hex(r.marker >> 8, 2);
    words.put_text("; a standard MBR has only 0x55AA at 0x1FE)");
    return text;
  }
  }
  return "";
}

void tell_refusal(const char *path, const char *lead, const disk_refusal &r) {
  // A disk another tool partitioned has no marker: the manual shows how a
  // spare image made for ZAN gets one.
  tell("%s: %s%s%s", shown_path(path), lead, refusal_text(r),
       r.what == disk_refusal::kind::unknown_marker
           ? "; for an image made for ZAN see EXAMPLES in zantype(8)"
           : "");
}

void tell_editor_words(uint16_t code, const extended_error *extended) {
  if (code == 0) {
    fprintf(stderr, "%s\n", unknown_disk_text);
    return;
  }
  fprintf(stderr, "%s\n", device_error_text(code));
  if (extended != nullptr) {
    format_extended_error(*extended);
    fprintf(stderr, "%s\n", line_buffer);
  }
}

void tell_start_refused(const char *path, const disk_refusal &r) {
  if (r.what == disk_refusal::kind::unknown_marker) {
    tell_editor_words(0, nullptr);
  } else {
    // Every failed hosted disk call sets the carry flag: both lines.
    const disk_failure failure = failure_of(r, transfer_kind::read);
    tell_editor_words(failure.device_code, &failure.extended);
  }
  tell_refusal(path, "", r);
}

void tell_first_disk_refused(const char *path) {
  // Disk 0x80 as it was found at its open and its first read, which the
  // editor's first read took.
  const disk_refusal &r = run_images[0].file.reason;
  if (r.what != disk_refusal::kind::none)
    tell_refusal(path, "", r);
}

void tell_sector_size_contradicted(const char *path, const logical_sector &s, int given_bytes) {
  tell("%s: a block device of %d-byte sectors, not the %d of --sector-size", shown_path(path),
       s.bytes, given_bytes);
}
