/*
 * Compares two sector_size buffers byte by byte in ascending offset, sharing no state, and reports
 * the differences as a count, printed lines or a JSON array.
 */
#include "platform/posix/text/byte_changes.h"

#include "platform/services.h"

#include <stdio.h>

int count_byte_changes(const uint8_t *before, const uint8_t *after) {
  int n = 0;
  for (int i = 0; i < sector_size; ++i)
    n += before[i] != after[i];
  return n;
}

void put_text_byte_changes(const uint8_t *before, const uint8_t *after) {
  for (int i = 0; i < sector_size; ++i)
    if (before[i] != after[i])
      printf("  offset %d (0x%03X): 0x%02X -> 0x%02X\n", i, i, before[i], after[i]);
}

void put_json_byte_changes(json_writer &json, const uint8_t *before, const uint8_t *after) {
  json.key("bytes").open_array();
  // With a null after, neither buffer is read and the array still closes, empty; the count and the
  // printed lines need both buffers.
  for (int i = 0; after != nullptr && i < sector_size; ++i) {
    if (before[i] == after[i])
      continue;
    json.open_object().key("offset").number(static_cast<uint32_t>(i));
    json.key("old").number(before[i]).key("new").number(after[i]).close_object();
  }
  json.close_array();
}
