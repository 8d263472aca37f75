#include "platform/posix/disks/sector_zero.h"

#include "core/partitions/boot_sectors.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

int read_sector_zero(int fd, uint8_t *sector) {
  int got = 0;
  while (got < sector_size) {
    const ssize_t n = pread(fd, sector + got, static_cast<size_t>(sector_size - got), got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return -1;
    got += static_cast<int>(n);
  }
  return 0;
}

int write_changed_bytes(int fd, const uint8_t *sector, const uint8_t *now) {
  int at = 0;
  while (at < sector_size) {
    // Eight equal bytes at a time are passed over in one comparison.
    if (at % 8 == 0 && memcmp(sector + at, now + at, 8) == 0) {
      at += 8;
      continue;
    }
    if (sector[at] == now[at]) {
      ++at;
      continue;
    }
    int end = at + 1;
    while (end < sector_size && sector[end] != now[end])
      ++end;
    while (at < end) {
      const ssize_t n = pwrite(fd, sector + at, static_cast<size_t>(end - at), at);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return errno;
      if (n == 0)
        return ENOSPC;
      at += static_cast<int>(n);
    }
  }
  return 0;
}

uint16_t layout_marker(const uint8_t *sector) {
  return static_cast<uint16_t>(sector[layout_marker_offset] | sector[layout_marker_offset + 1]
                                                                  << 8);
}

bool known_layout(uint16_t marker) {
  return marker == marker_4_entries || marker == marker_16_entries;
}
