// Why a disk is not listed, in English, for standard error and the JSON
// listing: the German texts of the screen tell a PC operator the device
// error; these lines tell the user of the hosted program which file and what
// in it.
#pragma once

#include "core/partitions/boot_sectors.h"

#include <stdint.h>
#include <stdio.h>

struct disk_refusal {
  enum class kind : uint8_t {
    none,           // the disk is listed
    system_error,   // open or read failed: `error` is the errno
    not_a_disk,     // neither a file nor a block device
    short_image,    // ends before its 512th byte
    unknown_marker, // `marker` is neither layout marker
  };
  kind what = kind::none;
  int error = 0;
  uint16_t marker = 0;
};

// The first sector of the image at `path` into `sector` (512 bytes), through
// a descriptor that cannot write and never waits for a FIFO or terminal; a
// failed open or read, or a path that holds no sectors, is the refusal.
disk_refusal read_first_sector(const char *path, uint8_t *sector);

// The refusal of a sector that was read, by its layout marker: none when the
// marker is one of the two.
disk_refusal refusal_of_marker(const uint8_t *sector);

// The reason as a short English text, such as "No such file or directory"
// or "not a ZAN disk: neither 0x55AA nor 0x60AA at offset 0xFC (...)". The
// text lives until the next call.
const char *refusal_text(const disk_refusal &r);

// "zantype: PATH: LEAD REASON" and a newline on `out`, the path escaped as
// the plain listing escapes it; `lead` may be empty.
void tell_refusal(FILE *out, const char *path, const char *lead, const disk_refusal &r);

// The screen's German words for a failed read of disk 0x80, on standard
// error: the device-error text of `code` (0: the unknown disk type's text)
// and, when given, the extended-error line of `extended`.
void tell_editor_words(uint16_t code, const extended_error *extended);

// The editor found disk 0x80 unusable (exit status 255): the line for it,
// from a fresh look at the image, after the screen's German text.
void tell_first_disk_refused(const char *path);
