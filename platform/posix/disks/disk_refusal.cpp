#include "platform/posix/disks/disk_refusal.h"

#include "core/editor/boot_disks.h"
#include "core/editor/dialogue_texts.h"
#include "core/terminal/line_buffer.h"

#include "platform/posix/disks/disk_images.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/text/error_words.h"
#include "platform/posix/text/text_escape.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

disk_refusal read_first_sector(const char *path, uint8_t *sector) {
  disk_refusal r;
  // Nothing is opened before its stat shows a file or a block device, as
  // the editor opens its images.
  const int kind = image_path_refused(path);
  if (kind != 0) {
    r.what = kind < 0 ? disk_refusal::kind::not_a_disk : disk_refusal::kind::system_error;
    r.error = kind > 0 ? kind : 0;
    return r;
  }
  const int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    r.what = disk_refusal::kind::system_error;
    r.error = errno;
    return r;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
    close(fd);
    r.what = disk_refusal::kind::not_a_disk;
    return r;
  }
  const int err = read_sector_zero(fd, sector);
  if (err > 0) {
    r.what = disk_refusal::kind::system_error;
    r.error = err;
  } else if (err < 0) {
    r.what = disk_refusal::kind::short_image;
  }
  close(fd);
  return r;
}

disk_refusal refusal_of_marker(const uint8_t *sector) {
  disk_refusal r;
  const uint16_t marker = layout_marker(sector);
  if (!known_layout(marker)) {
    r.what = disk_refusal::kind::unknown_marker;
    r.marker = marker;
  }
  return r;
}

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
  case disk_refusal::kind::unknown_marker:
    // The marker is a little-endian word: 0x55AA is the bytes AA 55.
    snprintf(text, sizeof text,
             "not a ZAN disk: neither 0x%04X nor 0x%04X at offset 0x%02X (the bytes there: %02X "
             "%02X; a standard MBR has only 0x55AA at 0x1FE)",
             marker_4_entries, marker_16_entries, layout_marker_offset, r.marker & 0xFF,
             r.marker >> 8);
    return text;
  }
  return "";
}

void tell_refusal(FILE *out, const char *path, const char *lead, const disk_refusal &r) {
  fputs("zantype: ", out);
  put_plain_path(out, path);
  fprintf(out, ": %s%s", lead, refusal_text(r));
  // A disk another tool partitioned has no marker: the manual shows how a
  // spare image made for ZAN gets one.
  if (r.what == disk_refusal::kind::unknown_marker)
    fputs("; for an image made for ZAN see EXAMPLES in zantype(8)", out);
  fputc('\n', out);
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

void tell_first_disk_refused(const char *path) {
  uint8_t sector[sector_size];
  disk_refusal r = read_first_sector(path, sector);
  if (r.what == disk_refusal::kind::none)
    r = refusal_of_marker(sector);
  if (r.what != disk_refusal::kind::none)
    tell_refusal(stderr, path, "", r);
}
