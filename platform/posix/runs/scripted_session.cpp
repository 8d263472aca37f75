#include "platform/posix/runs/scripted_session.h"

#include "core/editor/editor_state.h"
#include "core/editor/program.h"
#include "core/editor/screen_texts.h"
#include "core/editor/type_change.h"
#include "core/partitions/boot_sectors.h"
#include "core/partitions/partition_types.h"
#include "core/terminal/prompt.h"
#include "core/terminal/text_builder.h"
#include "platform/posix/disks/disk_images.h"
#include "platform/posix/disks/disk_refusal.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/terminal/console.h"
#include "platform/posix/text/role_words.h"
#include "platform/posix/text/text_escape.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// The prompts the dialogue can be waiting at, told by the text that opens
// each on the screen.
enum class prompt : uint8_t { none, selection, new_type, previous_type, new_zan };

// What was answered last, so what the prompt now shown says about it.
enum class answered : uint8_t { nothing, partition, role, demotion, leaving };

struct session {
  const command_line *args;
  session_outcome *out;
  int next; // the change being typed
  answered last;
  // The rest of the answer being typed: a partition number in digits and
  // RETURN is one answer of several keys.
  uint8_t keys[8];
  int key_count, key_next;
  // The images as they stood when the change being typed was begun.
  uint8_t before[2 * sector_size];
  // What the editor wrote to the screen since the last key. A whole
  // listing with its prompt is under 2 KB; when full, the oldest bytes go.
  char shown[8192];
  int shown_count;
};

session s;

const partition_table &table() { return editor.partitions; }
const set_change &change() { return s.args->changes[s.next]; }

void on_shown(const uint8_t *bytes, int count) {
  // Only the latest bytes matter: a prompt stands after what came before.
  if (count > static_cast<int>(sizeof s.shown)) {
    bytes += count - static_cast<int>(sizeof s.shown);
    count = static_cast<int>(sizeof s.shown);
  }
  if (s.shown_count + count > static_cast<int>(sizeof s.shown)) {
    const int drop = s.shown_count + count - static_cast<int>(sizeof s.shown);
    memmove(s.shown, s.shown + drop, static_cast<size_t>(s.shown_count - drop));
    s.shown_count -= drop;
  }
  memcpy(s.shown + s.shown_count, bytes, static_cast<size_t>(count));
  s.shown_count += count;
}

// The texts the session looks for on the screen: the openings of the four
// prompts and the two messages that tell a refusal.
enum seen_text { selection, new_type, previous_type, new_zan, beyond_4, unchangeable, text_count };
const char *const looked_for[text_count] = {selection_text, new_type_text, previous_type_text,
                                            new_zan_prompt, only_1_to_4,   not_changeable};

int found_at[text_count];

// Where each text last stands in what was shown since the last key (-1:
// not there).
void search_shown() {
  const char *end = s.shown + s.shown_count;
  for (int t = 0; t < text_count; ++t) {
    found_at[t] = -1;
    const size_t length = strlen(looked_for[t]);
    for (const char *from = s.shown;
         const void *hit = memmem(from, static_cast<size_t>(end - from), looked_for[t], length);
         from = static_cast<const char *>(hit) + 1)
      found_at[t] = static_cast<int>(static_cast<const char *>(hit) - s.shown);
  }
}

// Where `text` last stands in what was shown since the last key; -1 when
// it does not.
int last_at(seen_text text) { return found_at[text]; }

// The prompt whose opening text was shown last: the one now asking.
prompt prompt_shown() {
  static const prompt prompts[] = {prompt::selection, prompt::new_type, prompt::previous_type,
                                   prompt::new_zan};
  prompt found = prompt::none;
  int latest = -1;
  for (int i = selection; i <= new_zan; ++i) {
    if (found_at[i] > latest) {
      latest = found_at[i];
      found = prompts[i];
    }
  }
  return found;
}

void answer(const uint8_t *keys, int count, answered what) {
  memcpy(s.keys, keys, static_cast<size_t>(count));
  s.key_count = count;
  s.key_next = 0;
  s.last = what;
}

void answer_key(uint8_t key, answered what) { answer(&key, 1, what); }

// RETURN leaves the editor at every prompt.
void leave() { answer_key(key_return, answered::leaving); }

void refuse(const char *format, ...) {
  if (s.out->refused == nullptr) {
    s.out->refused = &change();
    va_list list;
    va_start(list, format);
    vsnprintf(s.out->reason, sizeof s.out->reason, format, list);
    va_end(list);
  }
  leave();
}

void refuse_no_partition() {
  const char *hd1 = s.args->hd1;
  if (table().disks_read == 1 && hd1 != nullptr && change().part > table().part_count) {
    // The partitions of HD1 would follow those of disk 0x80: say why there
    // are none, as --list does, by what was found at the start.
    const disk_refusal why = disk_image_refusal(1);
    return refuse("there is no partition %d: disk 0x80 holds %d partitions, and disk 0x81 (%s) was "
                  "left out: %s",
                  change().part, table().part_count, shown_path(hd1), refusal_text(why));
  }
  refuse("there is no partition %d: the disks hold %d partitions", change().part,
         table().part_count);
}

// The partition number as the selection prompt takes it: one key below 9
// partitions, digits and RETURN from 9 on.
void type_partition() {
  memcpy(s.before, table().boot_sectors, sizeof s.before);
  const int part = change().part;
  if (table().part_count < 9) {
    if (part > 9)
      return refuse_no_partition(); // no single key says it
    return answer_key(static_cast<uint8_t>('0' + part), answered::partition);
  }
  char digits[8];
  text_builder typed(digits, sizeof digits);
  typed.put_signed(part);
  typed.put_char('\r');
  answer(reinterpret_cast<const uint8_t *>(digits), static_cast<int>(typed.length),
         answered::partition);
}

// What a partition of an unchangeable type is, for a sentence "partition N
// is ...".
void put_kind(text_builder &words, uint8_t type) {
  switch (role_of_type(type)) {
  case partition_role::extended_zan:
    return words.put_text("an extended partition");
  case partition_role::special:
    words.put_text("a special partition (type ");
    words.put_hex_byte(type);
    return words.put_char(')');
  default:
    break;
  }
  if (type == 0)
    return words.put_text("an empty entry");
  words.put_text("of type ");
  words.put_hex_byte(type);
}

// The selection prompt came back at once: the number was no partition, or
// one that may not be changed (the editor's message says which).
void refuse_selection() {
  const int16_t part = change().part;
  if (last_at(unchangeable) < 0 || part < 1 || part > table().part_count)
    return refuse_no_partition();
  char kind[48];
  text_builder words(kind, sizeof kind);
  put_kind(words, table().type_of(part));
  refuse("partition %d is %s and cannot be changed", part, kind);
}

void record(int16_t n) {
  session_outcome &o = *s.out;
  if (o.change_count == session_outcome::max_partition_changes)
    return;
  const partition_table &t = table();
  const int16_t at = entry_offset(t, n);
  partition_change &c = o.changes[o.change_count++];
  c.cause = &change();
  c.part = n;
  c.drive = n <= t.first_disk_count ? first_disk : second_disk;
  c.entry = static_cast<int16_t>(n <= t.first_disk_count ? n : n - t.first_disk_count);
  c.old_boot = s.before[at + entry_boot_indicator];
  c.old_type = s.before[at + entry_type];
  c.new_boot = t.boot_of(n);
  c.new_type = t.type_of(n);
}

// The first entry among 1 to 4 other than `part` whose boot indicator is
// nonzero, or 0.
int16_t other_active_entry(int16_t part) {
  int16_t active[4];
  const int16_t count = active_boot_entries(table(), active);
  for (int16_t i = 0; i < count; ++i)
    if (active[i] != part)
      return active[i];
  return 0;
}

// Whether the next change asks for the ZAN role of the partition that is
// the ZAN partition already, the one active entry among 1 to 4: the editor
// takes no D for it (its prompt comes back), and the same --set run again
// must find nothing to do rather than a refusal. A read-only or write/read
// role held already goes through the dialogue, which writes nothing new.
bool role_held() {
  const int16_t part = change().part;
  if (change().role != partition_role::zan || part < 1 || part > 4 || part > table().part_count)
    return false;
  return is_zan_type(table().type_of(part)) && is_zan_active(table().boot_of(part)) &&
         booted_entry(table()) == part;
}

// Such a change is done without a key: its line says nothing changed.
void note_held() {
  memcpy(s.before, table().boot_sectors, sizeof s.before);
  record(change().part);
  ++s.next;
}

// The dialogue is back at the selection prompt: the change is in the
// images. The selected partition first, then any other whose entry it
// changed (the old ZAN partition of a move).
void note_applied() {
  const partition_table &t = table();
  record(change().part);
  for (int16_t n = 1; n <= t.part_count; ++n) {
    const int16_t at = entry_offset(t, n);
    if (n != change().part && (s.before[at + entry_boot_indicator] != t.boot_of(n) ||
                               s.before[at + entry_type] != t.type_of(n)))
      record(n);
  }
  ++s.next;
}

void after_partition(prompt p) {
  if (p == prompt::new_type)
    return answer_key(role_key(change().role), answered::role);
  if (p == prompt::selection)
    return refuse_selection();
  refuse("the editor asked a question that --set does not answer");
}

void after_role(prompt p) {
  const int16_t part = change().part;
  switch (p) {
  case prompt::selection:
    return note_applied();
  case prompt::new_type:
    // D again: the editor's message says a partition beyond 4; none, that
    // the partition is the ZAN partition already.
    if (last_at(beyond_4) >= 0)
      return refuse("only partitions 1 to 4 can be the ZAN partition");
    // One that is the only active entry needs no answer (role_held): here
    // another entry is active too, or the partition is active with another
    // type.
    if (const int16_t other = other_active_entry(part))
      return refuse("partition %d is the ZAN partition already, but partition %d is active too: "
                    "a ZAN move to another of partitions 1 to 4, then back, leaves one active "
                    "entry",
                    part, other);
    return refuse("partition %d is the ZAN partition already", part);
  case prompt::previous_type: {
    if (s.args->demote_given)
      return answer_key(role_key(s.args->demote_to), answered::demotion);
    const int16_t previous = current_zan_partition(part);
    return refuse("partition %d becomes the ZAN partition in place of partition %d: "
                  "--demote-to read-only or write-read says what partition %d becomes",
                  part, previous, previous);
  }
  case prompt::new_zan:
    return refuse("partition %d is the ZAN partition: make another of partitions 1 to 4 the "
                  "ZAN partition instead (--set M=zan --demote-to %s)",
                  part, role_text_word(change().role));
  case prompt::none:
    break;
  }
  refuse("the editor asked a question that --set does not answer");
}

// Before every key the editor reads. The first key of an answer is chosen
// by the prompt now on the screen, which tells how the last answer was
// taken.
uint8_t next_key() {
  if (s.key_next == s.key_count) {
    search_shown();
    const prompt p = prompt_shown();
    switch (s.last) {
    case answered::nothing:
      if (p != prompt::selection)
        refuse("the editor asked a question that --set does not answer");
      break;
    case answered::partition:
      after_partition(p);
      break;
    case answered::role:
      after_role(p);
      break;
    case answered::demotion:
      if (p == prompt::selection)
        note_applied();
      else
        refuse("the editor asked a question that --set does not answer");
      break;
    case answered::leaving:
      leave();
      break;
    }
    // An applied change (or the start) is followed by the next one, or by
    // leaving once all are typed. A change to what the partition is already
    // needs no answer.
    if (s.key_next == s.key_count) {
      while (s.next < s.args->change_count && role_held())
        note_held();
      if (s.next < s.args->change_count)
        type_partition();
      else
        leave();
    }
  }
  s.shown_count = 0;
  return s.keys[s.key_next++];
}

} // namespace

void run_scripted_session(const command_line &args, session_outcome &out) {
  // Only what counts the arrays starts afresh: they are written before
  // they are read.
  out.status = exit_normal;
  out.refused = nullptr;
  out.reason[0] = 0;
  out.part_count = out.disks_listed = 0;
  out.change_count = 0;
  s.next = 0;
  s.last = answered::nothing;
  s.key_count = s.key_next = 0;
  s.shown_count = 0;
  s.args = &args;
  s.out = &out;
  start_scripted_console(next_key, on_shown);
  out.status = zantype_main();
  start_scripted_console(nullptr, nullptr);
  out.part_count = table().part_count;
  out.disks_listed = table().disks_read;
}
