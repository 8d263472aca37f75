// The editor's own dialogue answered for a list of --set changes: the keys
// the operator would type, one at a time, with the screen watched instead
// of shown. Where the dialogue refuses an answer or asks something the
// changes do not answer, the session leaves at once and says why.
#pragma once

#include "core/editor/program.h"
#include "platform/posix/text/command_line.h"

#include <stdint.h>

// The entry bytes of one partition before and after one --set change.
struct partition_change {
  const set_change *cause;
  int16_t part;
  uint8_t drive; // 0x80 or 0x81
  int16_t entry; // on its disk, from 1
  uint8_t old_boot, old_type, new_boot, new_type;
};

struct session_outcome {
  static constexpr int max_partition_changes = 2 * command_line::max_changes;
  exit_status status;                              // what the editor's program entry returned
  const set_change *refused;                       // the change the dialogue refused, or null
  char reason[1024];                               // why, in English
  int16_t part_count;                              // partitions listed
  int16_t disks_listed;                            // 1: disk 0x80 alone, 2: both
  partition_change changes[max_partition_changes]; // in the order made
  int change_count;
};

// Runs the editor once with the answers for args.changes, then RETURN at
// the selection prompt. The platform services do what they always do (a
// rehearsal holds their effects back).
void run_scripted_session(const command_line &args, session_outcome &out);
