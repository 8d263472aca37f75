// Why a disk is not listed, in English, for standard error and the JSON
// listing: the German texts of the screen tell a PC operator the device
// error; these lines tell the user of the hosted program which file and what
// in it.
#pragma once

#include "platform/posix/disks/sector_zero.h"
#include "platform/services.h"

#include <stdint.h>
#include <stdio.h>

// The reason as a short English text, such as "No such file or directory"
// or "not a ZAN disk: neither 0x55AA nor 0x60AA at offset 0xFC (...)". The
// text lives until the next call.
const char *refusal_text(const disk_refusal &r);

// "zantype: PATH: LEAD REASON" and a newline on standard error, the path
// escaped as the plain listing escapes it; `lead` may be empty.
void tell_refusal(const char *path, const char *lead, const disk_refusal &r);

// The screen's German words for a failed read of disk 0x80, on standard
// error: the device-error text of `code` (0: the unknown disk type's text)
// and, when given, the extended-error line of `extended`.
void tell_editor_words(uint16_t code, const extended_error *extended);

// Disk 0x80 refused as the editor's start shows it, on standard error: the
// screen's German words for the failed read or the unknown disk type, then
// the line of tell_refusal.
void tell_start_refused(const char *path, const disk_refusal &r);

// The editor found disk 0x80 unusable (exit_first_disk_unusable): the line
// for it, as the image was found at its open and first read
// (open_disk_images), after the screen's German text.
void tell_first_disk_refused(const char *path);

// A size given with --sector-size that a block device contradicts, on
// standard error: "zantype: PATH: a block device of 4096-byte sectors, not
// the 512 of --sector-size".
void tell_sector_size_contradicted(const char *path, const logical_sector &s, int given_bytes);
