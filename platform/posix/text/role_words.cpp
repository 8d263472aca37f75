/*
 * One table serves lookups both ways: find() leads from a role to its words and key, while a typed
 * word or a mode byte is matched against the rows to give the role. A role with no row, such as
 * none, gets nullptr from find(), which each caller turns into its own fallback.
 */
#include "platform/posix/text/role_words.h"

#include <strings.h>

namespace {

struct role_word {
  partition_role role;
  const char *json;
  const char *text;
  char key;     // the new-type prompt's answer; 0: --set does not ask for it
  int16_t mode; // the unit driver's mode byte; -1: none
};

const role_word words[] = {
    {partition_role::zan, "zan", "zan", 'D', -1},
    {partition_role::extended_zan, "extended", "extended", 0, -1},
    {partition_role::read_only, "read_only", "read-only", 'R', 0},
    {partition_role::write_read, "write_read", "write-read", 'W', 1},
    {partition_role::special, "special", "special", 0, -1},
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

uint8_t role_key(partition_role role) {
  const role_word *w = find(role);
  return w != nullptr ? static_cast<uint8_t>(w->key) : 0;
}

// "r" and "Read-Only" both give read_only, but the JSON spelling "read_only" is refused; on false,
// role is left unchanged.
bool role_from_word(const char *word, partition_role &role) {
  for (const role_word &w : words) {
    // A key of 0 would make the string below empty and so match an empty word.
    if (w.key == 0)
      continue;
    const char key[2] = {w.key, 0};
    if (strcasecmp(word, w.text) == 0 || strcasecmp(word, key) == 0) {
      role = w.role;
      return true;
    }
  }
  return false;
}

partition_role role_of_unit_mode(uint8_t mode) {
  // Compared as int, so byte 255 never equals -1.
  for (const role_word &w : words)
    if (w.mode == mode)
      return w.role;
  return partition_role::none;
}

void put_json_role_bytes(json_writer &json, uint8_t boot, uint8_t type) {
  json.key("boot_indicator").number(boot).key("active").boolean(is_zan_active(boot));
  json.key("type").number(type).key("role").string(role_json_word(role_of_type(type)));
}
