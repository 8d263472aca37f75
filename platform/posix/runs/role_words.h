// A partition's role in the words of what the program prints: the JSON
// documents of --list and --set ("read_only") and --set's own lines
// ("read-only", as the option takes it).
#pragma once

#include "core/partitions/partition_types.h"

// zan, extended, read_only, write_read, special or none.
const char *role_json_word(partition_role role);

// zan, extended, read-only, write-read or special; nullptr for none, which
// a line names by its type.
const char *role_text_word(partition_role role);
