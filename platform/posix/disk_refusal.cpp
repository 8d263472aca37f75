/*
 * Finds out why a path cannot serve as a disk and says so in one line. The path's sector 0 is read
 * first, then the layout marker in it is judged. Both steps report through a disk_refusal, which
 * becomes words only when the line is printed.
 */
#include "platform/posix/disk_refusal.h"

#include "platform/posix/text_escape.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

disk_refusal read_first_sector(const char *path, uint8_t *sector) {
  disk_refusal r;
  // O_NONBLOCK keeps a FIFO without a writer from blocking here, so the type check below is
  // reached; O_NOCTTY keeps a terminal from becoming the controlling one.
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
  int got = 0;
  // A pread may return fewer bytes than asked, so the rest is read from there. A 300-byte file
  // gives 300, then 0: short_image.
  while (got < sector_size) {
    const ssize_t n = pread(fd, sector + got, sector_size - got, got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      r.what = disk_refusal::kind::system_error;
      // Saved before the close below, which may change errno.
      r.error = errno;
      break;
    }
    if (n == 0) {
      r.what = disk_refusal::kind::short_image;
      break;
    }
    got += static_cast<int>(n);
  }
  close(fd);
  return r;
}

disk_refusal refusal_of_marker(const uint8_t *sector) {
  disk_refusal r;
  // Low byte first: the bytes 34 12 make 0x1234.
  const uint16_t marker =
      static_cast<uint16_t>(sector[layout_marker_offset] | sector[layout_marker_offset + 1] << 8);
  if (marker != marker_4_entries && marker != marker_16_entries) {
    r.what = disk_refusal::kind::unknown_marker;
    r.marker = marker;
  }
  return r;
}

const char *refusal_text(const disk_refusal &r) {
  // The next unknown marker overwrites this text, so it must be used before another call.
  static char text[200];
  switch (r.what) {
  case disk_refusal::kind::none:
    return "listed";
  case disk_refusal::kind::system_error:
    return strerror(r.error);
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
  fprintf(out, ": %s%s\n", lead, refusal_text(r));
}

void tell_first_disk_refused(const char *path) {
  uint8_t sector[sector_size];
  disk_refusal r = read_first_sector(path, sector);
  // After a failed read the buffer may be partly unset, so the read's own reason stands.
  if (r.what == disk_refusal::kind::none)
    r = refusal_of_marker(sector);
  if (r.what != disk_refusal::kind::none)
    tell_refusal(stderr, path, "", r);
}
