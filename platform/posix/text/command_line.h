// zantype [--unit LETTER] [--log FILE] [--backup PREFIX] [--lock-wait SECONDS]
//         [--sector-size BYTES] HD0 [HD1]
// zantype --list [--json] [--unit LETTER] [--sector-size BYTES] HD0 [HD1]
// zantype --help | --version
// zantype --set N=ROLE [--set N=ROLE ...] [--demote-to ROLE] [--dry-run] [--json]
//         [--unit LETTER] [--log FILE] [--backup PREFIX] [--lock-wait SECONDS]
//         [--sector-size BYTES] HD0 [HD1]
// zantype --restore PREFIX [--dry-run] [--json] [--log FILE] [--lock-wait SECONDS]
//         HD0 [HD1]
#pragma once

#include "core/partitions/partition_types.h"

#include <stdint.h>

// One --set N=ROLE: what a partition becomes, the answer the operator gives
// at the new-type prompt (zan, read_only or write_read; their words and keys
// in role_words.h).
struct set_change {
  int16_t part; // the partition number as typed, 0 to 32767
  partition_role role;
  const char *arg; // N=ROLE as given, for the messages
};

struct command_line {
  static constexpr int max_changes = 64;
  static constexpr uint32_t default_lock_wait_ms = 5000;

  char unit_letter = 0; // 'A'..'Z', or 0 without --unit
  const char *log_path = nullptr;
  // --backup: PREFIX-0x80.bin, PREFIX-0x81.bin; DIR/ (a final slash): named
  // by disk and time in DIR
  const char *backup_prefix = nullptr;
  // --restore: PREFIX of --backup PREFIX, or a backup's file of --backup
  // DIR/ (DIR/zantype-0x80-TIME.bin)
  const char *restore_from = nullptr;
  const char *hd0 = nullptr;
  const char *hd1 = nullptr;
  bool help = false;
  bool version = false;            // --version, -V
  bool list = false;               // --list: print the partitions and end
  bool json = false;               // --json: the listing, the changes or the restore as JSON
  set_change changes[max_changes]; // --set, in the order given
  int change_count = 0;
  bool demote_given = false; // --demote-to: the old ZAN partition's new role
  partition_role demote_to = partition_role::read_only;
  bool dry_run = false; // --dry-run: the changes, or the restore, in memory only
  // --lock-wait SECONDS: how long a lock another program holds on an image
  // is waited for, in milliseconds.
  uint32_t lock_wait_ms = default_lock_wait_ms;
  bool lock_wait_given = false;
  // --sector-size BYTES: the logical sector of the image files, 512, 1024,
  // 2048 or 4096; 0 when not given (512).
  int sector_size = 0;
  // The argument that names no option, when that is what is wrong.
  const char *unrecognized = nullptr;
  // The --set argument that is not N=ROLE, when that is what is wrong: the
  // message comes after it.
  const char *wrong_change = nullptr;
};

// Returns nullptr when the arguments (argv[1] on) are well formed, otherwise
// what is wrong with them.
const char *parse_command_line(int argc, const char *const *argv, command_line &out);

// --help's text; --version's line; the hint after a wrong command line.
extern const char usage_text[];
extern const char version_text[];
extern const char help_hint_text[];
