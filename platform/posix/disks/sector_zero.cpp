#include "platform/posix/disks/sector_zero.h"

#include "core/partitions/boot_sectors.h"

#include <errno.h>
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

int write_sector_zero(int fd, const uint8_t *sector) {
  int put = 0;
  while (put < sector_size) {
    const ssize_t n = pwrite(fd, sector + put, static_cast<size_t>(sector_size - put), put);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return ENOSPC;
    put += static_cast<int>(n);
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
