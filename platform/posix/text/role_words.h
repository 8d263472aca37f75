// A partition's role in every word the program takes or prints, from one
// table: the word of --set, --demote-to and the printed lines
// ("read-only"), the JSON documents' ("read_only"), the key of the editor's
// new-type prompt ('R') and the unit driver's mode byte of that role.
#pragma once

#include "core/partitions/partition_types.h"
#include "platform/posix/text/json_writer.h"

#include <stdint.h>

// zan, extended, read_only, write_read, special or none.
const char *role_json_word(partition_role role);

// zan, extended, read-only, write-read or special; nullptr for none, which
// a line names by its type.
const char *role_text_word(partition_role role);

// The key that answers the new-type prompt for a role --set can ask for (D,
// R or W); 0 for another.
uint8_t role_key(partition_role role);

// The role --set and --demote-to take by `word`: its text word or its key,
// in any case. False for another word.
bool role_from_word(const char *word, partition_role &role);

// The role whose unit mode byte is `mode` (read-only for 0, write-read for
// 1); none for another byte.
partition_role role_of_unit_mode(uint8_t mode);

// An entry's boot indicator and type as every JSON document gives them: the
// members "boot_indicator", "active", "type" and "role", in that order.
void put_json_role_bytes(json_writer &json, uint8_t boot, uint8_t type);
