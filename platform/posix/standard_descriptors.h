// Descriptors 0, 1 and 2 are the console and the channel for messages; an
// image or the log must never get one of them.
#pragma once

#include "platform/posix/disk_identity.h"

// Opens /dev/null on each of standard input, output and error that is
// closed, so that the next file opened cannot take its number. A closed
// standard input then reads as ended. Returns false when /dev/null cannot be
// opened.
bool open_standard_descriptors();

// Refuses a standard input, output or error that is one of the disks (by
// the identity of disk_identity.h): the screen would be written over sector
// 0, or the image read as keys. Returns 0, or 2 after telling so on standard
// error (nothing when standard error is the disk). paths[d] nullptr: no
// disk d.
int keep_standard_streams_off(const char *const paths[2], const disk_identity ids[2]);
