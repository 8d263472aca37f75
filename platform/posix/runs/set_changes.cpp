#include "platform/posix/runs/set_changes.h"

#include "core/editor/disk_calls.h"
#include "core/editor/editor_state.h"
#include "core/editor/program.h"
#include "core/partitions/boot_sectors.h"
#include "core/partitions/partition_types.h"
#include "platform/posix/disks/disk_images.h"
#include "platform/posix/disks/disk_refusal.h"
#include "platform/posix/machine/machine_services.h"
#include "platform/posix/machine/rehearsal.h"
#include "platform/posix/runs/scripted_session.h"
#include "platform/posix/runs/session_end.h"
#include "platform/posix/runs/table_warnings.h"
#include "platform/posix/text/byte_changes.h"
#include "platform/posix/text/json_writer.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/role_words.h"
#include "platform/posix/text/text_escape.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>

namespace {

// The role a type byte gives, in the words of --set's lines; an entry of
// no role by its type.
const char *role_word(uint8_t type) {
  if (const char *word = role_text_word(role_of_type(type)))
    return word;
  return type == 0 ? "empty" : "other";
}

// The device-error codes 0 to 12 of a failed disk call, in English: what
// the editor's screen shows in German on row 2. A code above 12 shows as
// the general failure there too.
const char *const device_error_words[] = {"write-protected medium",
                                          "unknown unit",
                                          "device not ready",
                                          "unknown command",
                                          "data error",
                                          "bad request length",
                                          "seek error",
                                          "unknown medium type",
                                          "sector not found",
                                          "out of paper",
                                          "write fault",
                                          "read fault",
                                          "general failure"};
constexpr uint16_t general_failure_code = 12;

// Disk 0x80 could not be read or is not recognised. A script reads standard
// error, so it gets one English line rather than the screen's German text:
// the file and the reason the image got at its open and first read, as the
// listing gives them, and for a failed read the device error and, as row 4
// shows them, the extended-error numbers, which that read left.
void tell_failed_start(const char *hd0) {
  const held_effects &h = held();
  const disk_refusal found = disk_image_refusal(0);
  const char *path = shown_path(hd0);
  if (!h.read[0] || h.read_status[0].ax == 0) {
    // The sector was read, and its layout marker is not one of ZAN's.
    if (found.what != disk_refusal::kind::none)
      tell_refusal(hd0, "", found);
    else
      tell("%s: not a ZAN disk when it was read (its layout marker was not recognised)", path);
    return;
  }
  const disk_status &read = h.read_status[0];
  const char *reason =
      found.what != disk_refusal::kind::none ? refusal_text(found) : "the read of sector 0 failed";
  const uint16_t code = read.ax < general_failure_code ? read.ax : general_failure_code;
  if (!read.carry) {
    tell("%s: %s; device error %u (%s)", path, reason, read.ax, device_error_words[code]);
    return;
  }
  // Signed, as the editor's line has them: the code 16 bits, the rest 8.
  const extended_error e = get_extended_error();
  tell("%s: %s; device error %u (%s), extended error %d, class %d, action %d, locus %d", path,
       reason, read.ax, device_error_words[code], static_cast<int16_t>(e.code),
       static_cast<int8_t>(e.error_class), static_cast<int8_t>(e.action),
       static_cast<int8_t>(e.locus));
}

// How many bytes disk d's last held write changes; 0 also when it has none.
int changed_bytes(const held_effects &h, int d) {
  const uint8_t *written = last_held_write(h, d);
  return written != nullptr ? count_byte_changes(h.sector_read[d], written) : 0;
}

// Why each disk that the run would change cannot take its write, as known
// before anything is written (nullptr: it can, or it is not changed).
const char *unwritable[2];

// Whether disk d's sector 0 ends the run other than it began: in a dry run
// as the rehearsal left it, where the disk could take the write; in a real
// run as written, when its latest write went through.
bool disk_changed(const held_effects &h, int d, bool dry_run) {
  if (changed_bytes(h, d) == 0)
    return false;
  return dry_run ? unwritable[d] == nullptr : disk_written(d);
}

// Whether a change's own two bytes differ from what the entry held before
// it.
bool bytes_differ(const partition_change &c) {
  return c.old_boot != c.new_boot || c.old_type != c.new_type;
}

// And whether its disk took them (see disk_changed).
bool change_made(const partition_change &c, const held_effects &h, bool dry_run) {
  return bytes_differ(c) && disk_changed(h, c.drive & 1, dry_run);
}

// Whether any byte of any listed disk changed, or would.
bool run_changed(const session_outcome &o, const held_effects &h, bool dry_run) {
  for (int d = 0; d < o.disks_listed; ++d)
    if (disk_changed(h, d, dry_run))
      return true;
  return false;
}

// A nonzero boot indicator is the active partition's mark.
const char *active_mark(uint8_t boot) { return is_marked_active(boot) ? " (active)" : ""; }

// A change whose two bytes stay as they were says so: the same --set run
// again changes nothing.
void put_text_changes(const session_outcome &o) {
  for (int i = 0; i < o.change_count; ++i) {
    const partition_change &c = o.changes[i];
    printf("partition %d (0x%02X entry %d): 0x%02X %s%s -> 0x%02X %s%s%s\n", c.part, c.drive,
           c.entry, c.old_type, role_word(c.old_type), active_mark(c.old_boot), c.new_type,
           role_word(c.new_type), active_mark(c.new_boot), bytes_differ(c) ? "" : " (unchanged)");
  }
}

// The entry's two bytes as the listing's document gives them.
void put_json_entry(json_writer &json, const char *key, uint8_t boot, uint8_t type) {
  json.line(5).key(key).open_object();
  put_json_role_bytes(json, boot, type);
  json.close_object();
}

void put_json_changes(json_writer &json, const session_outcome &o, const held_effects &h,
                      bool dry_run) {
  json.line(2).key("changes").open_array();
  for (int i = 0; i < o.change_count; ++i) {
    const partition_change &c = o.changes[i];
    json.line(4).open_object().key("set").string(c.cause->arg);
    json.key("partition").number(static_cast<uint32_t>(c.part));
    json.key("bios_number").number(c.drive).key("entry").number(static_cast<uint32_t>(c.entry));
    put_json_entry(json, "old", c.old_boot, c.old_type);
    put_json_entry(json, "new", c.new_boot, c.new_type);
    json.line(5).key("changed").boolean(change_made(c, h, dry_run)).close_object();
  }
  // An empty list closes on its own line's end.
  if (o.change_count > 0)
    json.line(2);
  json.close_array();
}

// Each mode switch held, in order; with `made`, only those of the first
// `made` calls (a real run that stopped after a refused write).
template <typename F> void for_each_held_switch(const held_effects &h, F f, int made = -1) {
  for (int i = 0; i < (made < 0 ? h.call_count : made); ++i)
    if (h.calls[i].what == held_call::kind::mode_switch)
      f(h.calls[i]);
}

// The mode switches as the document lists them.
void put_json_switches(json_writer &json, const held_effects &h, int made = -1) {
  json.line(2).key("unit_switches").open_array();
  for_each_held_switch(
      h,
      [&](const held_call &m) {
        json.open_object().key("drive").number(m.drive).key("mode").number(m.mode);
        json.close_object();
      },
      made);
  json.close_array();
}

// How many of the held calls the real run made.
int calls_made = 0;

// What a real run would do: per listed disk the bytes its write would
// change, then the mode switches and whether a restart would follow.
void put_text_dry_run(const session_outcome &o, const held_effects &h) {
  for (int d = 0; d < o.disks_listed; ++d) {
    printf("disk 0x%02X ", first_disk + d);
    put_plain_path(stdout, disk_image_path(d));
    const uint8_t *written = last_held_write(h, d);
    if (written == nullptr) {
      fputs(": would not be written\n", stdout);
      continue;
    }
    const int n = changed_bytes(h, d);
    if (unwritable[d] != nullptr)
      printf(": would not be written (%s); %d byte%s would change\n", unwritable[d], n,
             n == 1 ? "" : "s");
    else if (n == 0)
      fputs(": would be written, no byte would change\n", stdout);
    else
      printf(": would be written, %d byte%s would change\n", n, n == 1 ? "" : "s");
    put_text_byte_changes(h.sector_read[d], written);
  }
  bool switched = false;
  for_each_held_switch(h, [&](const held_call &m) {
    const char *role = role_text_word(role_of_unit_mode(m.mode));
    printf("unit driver: drive %d (%c:) would be switched to mode %d (%s)\n", m.drive,
           'A' + m.drive - 1, m.mode, role != nullptr ? role : "unknown");
    switched = true;
  });
  if (!switched)
    fputs("unit driver: no mode switch would be sent\n", stdout);
  fputs(restart_held(h) ? "a restart would follow\n" : "no restart would follow\n", stdout);
}

// The opening of disk d's object in "disks", up to its path.
void put_json_disk(json_writer &json, int d) {
  json.line(4).open_object().key("bios_number").number(static_cast<uint32_t>(first_disk + d));
  json.key("path").string(disk_image_path(d));
}

void put_json_dry_run(json_writer &json, const session_outcome &o, const held_effects &h) {
  json.line(2).key("disks").open_array();
  for (int d = 0; d < o.disks_listed; ++d) {
    put_json_disk(json, d);
    const uint8_t *written = last_held_write(h, d);
    json.key("written").boolean(written != nullptr && unwritable[d] == nullptr);
    if (unwritable[d] != nullptr)
      json.key("error").string(unwritable[d]);
    put_json_byte_changes(json, h.sector_read[d], written);
    json.key("changed").boolean(disk_changed(h, d, true)).close_object();
  }
  json.line(2).close_array();
  put_json_switches(json, h);
}

// --json of a real run: per listed disk whether its latest write went
// through, and why not, and whether a byte of it changed; the mode switches
// made.
void put_json_written(json_writer &json, const session_outcome &o, const held_effects &h) {
  json.line(2).key("disks").open_array();
  for (int d = 0; d < o.disks_listed; ++d) {
    put_json_disk(json, d);
    json.key("written").boolean(disk_written(d));
    if (const char *problem = disk_write_problem(d))
      json.key("error").string(problem);
    json.key("changed").boolean(disk_changed(h, d, false)).close_object();
  }
  json.line(2).close_array();
  put_json_switches(json, h, calls_made);
}

exit_status report(const command_line &args, const session_outcome &o, const held_effects &h,
                   bool dry_run, bool restart) {
  // The tables as the session left them: what is wrong with them is said,
  // not refused.
  warn_tables_read();
  if (args.json) {
    json_writer json(stdout);
    json.open_object().line(2).key("format").number(1);
    json.line(2).key("dry_run").boolean(dry_run);
    put_json_changes(json, o, h, dry_run);
    if (dry_run)
      put_json_dry_run(json, o, h);
    else
      put_json_written(json, o, h);
    json.line(2).key("changed").boolean(run_changed(o, h, dry_run));
    json.line(2).key("restart").boolean(restart).line(0).close_object().end();
  } else {
    put_text_changes(o);
    if (dry_run)
      put_text_dry_run(o, h);
  }
  return standard_output_written() ? exit_normal : exit_console_ended;
}

session_outcome trial;

// The real run: the calls the rehearsal held, made in its order, the writes
// through the same checks as the keyed session's, each noted as the editor
// notes its own. A restart follows only when the latest write of every
// listed disk went through, as the editor restarts only then. A write the
// program refused (another program changed the disk in the moment since the
// check) ends the calls with its write-back, as it ends the keyed editor:
// what follows was rehearsed on what the disk no longer holds.
void make_held_calls() {
  const held_effects &h = held();
  bool refused = false;
  for (int i = 0; i < h.call_count; ++i) {
    const held_call &c = h.calls[i];
    calls_made = i + 1;
    switch (c.what) {
    case held_call::kind::mode_switch: {
      const uint8_t mode = c.mode;
      send_control_data(c.drive, &mode, c.count);
      break;
    }
    case held_call::kind::guard_on:
      guard_writes(true);
      break;
    case held_call::kind::guard_off:
      guard_writes(false);
      if (refused)
        return;
      break;
    case held_call::kind::write: {
      uint8_t sector[sector_size];
      memcpy(sector, h.sectors[c.written], sector_size);
      note_latest_write(c.drive, disk_transfer(op_write, c.drive, sector).ax == 0);
      refused = refused || disk_write_refused(c.drive & 1);
      break;
    }
    case held_call::kind::restart:
      if (!write_failed())
        restart_machine();
      break;
    }
  }
}

// Each listed disk that the run would write and that cannot take the write,
// known before anything is written: a real run makes none of its calls
// then (a refusal), a dry run foresees that. Each is told.
bool tell_unwritable_disks(const session_outcome &o, bool dry_run) {
  bool any = false;
  for (int d = 0; d < o.disks_listed; ++d) {
    unwritable[d] = nullptr;
    if (last_held_write(held(), d) == nullptr)
      continue;
    unwritable[d] = write_problem_foreseen(d, changed_bytes(held(), d) > 0);
    if (unwritable[d] == nullptr)
      continue;
    tell("disk 0x%02X (%s) could not be written: %s%s", first_disk + d,
         shown_path(disk_image_path(d)), unwritable[d], dry_run ? "" : "; nothing was changed");
    any = true;
  }
  return any;
}

} // namespace

exit_status run_set_changes(const command_line &args) {
  // A closed output pipe is a failed write, told by the exit status.
  signal(SIGPIPE, SIG_IGN);

  start_rehearsal();
  run_scripted_session(args, trial);
  end_rehearsal();
  if (trial.status == exit_first_disk_unusable) {
    tell_failed_start(args.hd0);
    return exit_first_disk_unusable;
  }
  if (trial.refused != nullptr) {
    tell("--set %s: %s", trial.refused->arg, trial.reason);
    return exit_refused;
  }
  if (held().overflow) {
    tell("--set: the changes make more disk writes than one run holds");
    return exit_refused;
  }
  if (args.dry_run) {
    if (const exit_status refused = check_backups())
      return refused;
    const bool unwritable_disk = tell_unwritable_disks(trial, true);
    const exit_status printed = report(args, trial, held(), true, restart_held(held()));
    return unwritable_disk ? exit_refused : printed;
  }

  // A disk that cannot take its write stops the run before any backup,
  // mode switch or write: half of a run is worse than none.
  if (tell_unwritable_disks(trial, false))
    return exit_refused;
  if (const exit_status refused = make_backups())
    return refused;
  // What the rehearsal showed is what is done, or nothing is: the disks
  // must hold what it ran on.
  const int changed = disk_changed_since_start();
  if (changed >= 0) {
    tell("the disks changed since the rehearsal (disk 0x%02X, %s, was changed by another program): "
         "nothing was written",
         first_disk + changed, shown_path(disk_image_path(changed)));
    // They hold what it ran on, no longer what the disks hold.
    discard_backups();
    return exit_refused;
  }
  make_held_calls();
  // The editor restarts only when every leaving write succeeded.
  const exit_status printed = report(args, trial, held(), false, restart_noted());
  // As after a keyed session: the restart line, refused and failed writes
  // and lost log lines on standard error, and the status they make.
  const exit_status status = end_session(write_failed() ? exit_write_failed : exit_normal);
  return status != exit_normal ? status : printed;
}
