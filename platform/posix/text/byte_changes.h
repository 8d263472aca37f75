// The bytes a write changes in sector 0, as the reports of --set and
// --restore list them, in words and in their JSON documents.
#pragma once

#include "platform/posix/text/json_writer.h"

#include <stdint.h>

// How many of the 512 bytes of `after` differ from `before`.
int count_byte_changes(const uint8_t *before, const uint8_t *after);

// A line for each byte that differs, on standard output:
// "  offset 446 (0x1BE): 0x00 -> 0x80".
void put_text_byte_changes(const uint8_t *before, const uint8_t *after);

// The member "bytes": an array of {"offset", "old", "new"}, one for each
// byte that differs; empty when `after` is nullptr (no write).
void put_json_byte_changes(json_writer &json, const uint8_t *before, const uint8_t *after);
