// How a failed image transfer is told to the editor: the device-error code
// a PC disk call leaves in AX, and the extended error that goes with it.
#pragma once

#include "platform/posix/disks/sector_zero.h"
#include "platform/services.h"

#include <stdint.h>

enum class transfer_kind { read, write };

struct disk_failure {
  uint16_t device_code; // 1..12, never 0: 0 is success
  extended_error extended;
};

// The failure a host errno stands for, read or write.
disk_failure failure_from_errno(int err, transfer_kind kind);

// The failure a reason why a disk cannot be used stands for: the one
// mapping of disk_refusal to a PC disk call's failure. `r` is never none
// nor unknown_marker (a sector read whole is no failure of the call).
disk_failure failure_of(const disk_refusal &r, transfer_kind kind);

// An image that is neither a file nor a block device (a directory, a FIFO,
// a terminal).
disk_failure unknown_media_failure();

// An image that ends before the 512th byte.
disk_failure short_image_failure();

// A write the program refused itself: another program changed the sector
// or replaced the image since this run read it, or no backup could be made.
disk_failure refused_write_failure();

// No image was named for the drive.
disk_failure no_image_failure();
