/*
 * Turns a partition role into a printed word: both lookups search one table through find,
 * differing in the column read and the fallback.
 */
#include "platform/posix/runs/role_words.h"

namespace {

struct role_word {
  partition_role role;
  const char *json;
  const char *text;
};

// A role needs one row here: find takes the first match, and a missing role prints as "none" in
// JSON.
const role_word words[] = {
    {partition_role::zan, "zan", "zan"},
    {partition_role::extended_zan, "extended", "extended"},
    {partition_role::read_only, "read_only", "read-only"},
    {partition_role::write_read, "write_read", "write-read"},
    {partition_role::special, "special", "special"},
};

const role_word *find(partition_role role) {
  for (const role_word &w : words)
    if (w.role == role)
      return &w;
  return nullptr;
}

} // namespace

const char *role_json_word(partition_role role) {
  const role_word *w = find(role);
  return w != nullptr ? w->json : "none";
}

const char *role_text_word(partition_role role) {
  const role_word *w = find(role);
  return w != nullptr ? w->text : nullptr;
}
