// What makes two names one disk, so that no disk is named twice.
#pragma once

#include <sys/types.h>

struct disk_identity {
  enum class kind { other, file, block_device };
  kind what = kind::other;
  dev_t device = 0; // file: its file system's device; block device: its own number
  ino_t inode = 0;  // file only
};

// The identity of what fd has open: a file by its device and inode (so that
// hard and symbolic links are the same file), a block device by its device
// number (so that two nodes of one device are the same). Anything else has
// no identity and is never the same as anything.
disk_identity identity_of(int fd);

bool same_identity(const disk_identity &a, const disk_identity &b);
