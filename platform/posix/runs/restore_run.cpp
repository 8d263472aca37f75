#include "platform/posix/runs/restore_run.h"

#include "core/editor/program.h"
#include "core/partitions/boot_sectors.h"
#include "core/terminal/text_builder.h"
#include "platform/posix/disks/disk_images.h"
#include "platform/posix/disks/disk_refusal.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/machine/event_log.h"
#include "platform/posix/runs/table_warnings.h"
#include "platform/posix/text/byte_changes.h"
#include "platform/posix/text/json_writer.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"
#include "platform/services.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int name_size = 4096;

// The differing bytes beyond the roles that a refusal names: enough to
// tell boot code from a table from a marker.
constexpr int offsets_named = 8;

// One disk's part of the restore.
struct restored_disk {
  bool named = false; // HD0; HD1 when it was given
  char backup[name_size] = {};
  uint8_t saved[sector_size] = {}; // the backup's 512 bytes
  uint8_t now[sector_size] = {};   // sector 0 as read at the start
  int differing = 0;               // bytes of `now` that the backup changes
};

restored_disk disks[2];

// The last part of a path: the name within its folder.
const char *base_of(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash == nullptr ? path : slash + 1;
}

// Whether `base` is named as a backup in a folder is: zantype-0x80- or
// zantype-0x81-, the time (and perhaps the process id), ".bin".
bool folder_backup_name(const char *base) {
  static const char start[] = "zantype-0x8";
  const size_t length = strlen(base);
  return strncmp(base, start, sizeof start - 1) == 0 && (base[11] == '0' || base[11] == '1') &&
         base[12] == '-' && length > 13 + 4 && strcmp(base + length - 4, ".bin") == 0;
}

// The backups' names: for a PREFIX, PREFIX-0x80.bin and PREFIX-0x81.bin;
// for a value whose last part has the form of a folder's backup,
// zantype-0x8N-TIME.bin or zantype-0x8N-TIME-PID.bin, that file for its own
// disk and the same name with the other disk's number for the other. Into
// `name` (`size` bytes); false when it does not fit.
bool restore_backup_name(const char *value, uint8_t drive, char *name, int size) {
  const char *base = base_of(value);
  int length;
  if (folder_backup_name(base)) {
    // The disk's number is the only part of the name that differs.
    length = snprintf(name, static_cast<size_t>(size), "%s", value);
    if (length >= 0 && length < size)
      name[base - value + 11] = static_cast<char>(drive == first_disk ? '0' : '1');
  } else {
    length = snprintf(name, static_cast<size_t>(size), "%s-0x%02x.bin", value, drive);
  }
  return length >= 0 && length < size;
}

// What is wrong with disk d's backup, told with the words `lead` leads;
// false when it was told. The file must be a regular file of exactly 512
// bytes whose layout marker is one of the two.
bool read_backup(int d, const char *lead) {
  restored_disk &disk = disks[d];
  const char *name = shown_path(disk.backup);
  // Not waiting for a FIFO's other end: what is found must be a file.
  const int fd = open(disk.backup, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    tell("%s: no backup %s: %s; nothing was written", lead, name, error_words(errno));
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    tell("%s: backup %s is not a file; nothing was written", lead, name);
    close(fd);
    return false;
  }
  // One byte more than a sector shows a file that is longer.
  uint8_t bytes[sector_size + 1];
  int got = 0;
  int err = 0;
  while (got < static_cast<int>(sizeof bytes)) {
    const ssize_t n = read(fd, bytes + got, sizeof bytes - static_cast<size_t>(got));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      err = errno;
    if (n <= 0)
      break;
    got += static_cast<int>(n);
  }
  close(fd);
  if (err != 0) {
    tell("%s: backup %s cannot be read: %s; nothing was written", lead, name, error_words(err));
    return false;
  }
  if (got != sector_size) {
    tell("%s: backup %s is not a sector 0: it has %lld bytes, not 512; nothing was written", lead,
         name, static_cast<long long>(got > sector_size ? st.st_size : got));
    return false;
  }
  const uint16_t marker = layout_marker(bytes);
  if (entries_for_marker(marker) == 0) {
    tell("%s: backup %s is not a ZAN disk's sector 0: its layout marker is 0x%04X, neither 0x55AA "
         "nor 0x60AA; nothing was written",
         lead, name, marker);
    return false;
  }
  memcpy(disk.saved, bytes, sector_size);
  return true;
}

// Sector 0 of disk d as read at the start (the run's first read, which the
// check before the write compares with); false when it was told that it
// cannot be read.
bool read_disk(int d, const char *lead) {
  restored_disk &disk = disks[d];
  if (disk_transfer(op_read, static_cast<uint8_t>(first_disk + d), disk.now).ax == 0)
    return true;
  // The reason the image got at its open and first read, as the listing
  // gives it.
  const disk_refusal r = disk_image_refusal(d);
  const bool read_whole =
      r.what == disk_refusal::kind::none || r.what == disk_refusal::kind::unknown_marker;
  tell("%s: its sector 0 cannot be read: %s; nothing was written", lead,
       read_whole ? "the read failed" : refusal_text(r));
  return false;
}

// The offsets of the bytes a backup may put back: the boot indicator (+0)
// and the type (+4) of every entry its layout marker lists, found as the
// editor finds them.
void mark_role_bytes(const uint8_t *saved, bool *role) {
  static partition_table t;
  t = partition_table{};
  memcpy(t.boot_sectors, saved, sector_size);
  count_and_index_partitions(t, first_disk);
  for (int i = 0; i < sector_size; ++i)
    role[i] = false;
  for (int16_t n = 1; n <= t.part_count; ++n) {
    role[t.part_ref[n - 1].boot_indicator] = true;
    role[t.part_ref[n - 1].type] = true;
  }
}

// Whether disk d may take its backup: every byte that differs is a role
// byte. Otherwise it is told, with the first differing offsets that are
// not, and false.
bool only_roles_differ(int d, const char *lead) {
  restored_disk &disk = disks[d];
  bool role[sector_size];
  mark_role_bytes(disk.saved, role);
  int others = 0;
  // "0x1B8, 0x1B9 and 2 more": the first offsets that are no role byte.
  char named[offsets_named * 8 + 48];
  text_builder offsets(named, sizeof named);
  disk.differing = 0;
  for (int i = 0; i < sector_size; ++i) {
    if (disk.now[i] == disk.saved[i])
      continue;
    ++disk.differing;
    if (role[i])
      continue;
    if (others < offsets_named) {
      offsets.put_text(others == 0 ? "0x" : ", 0x");
      offsets.put_hex(static_cast<uint32_t>(i), 3);
    }
    ++others;
  }
  if (others == 0)
    return true;
  if (others > offsets_named) {
    offsets.put_text(" and ");
    offsets.put_signed(others - offsets_named);
    offsets.put_text(" more");
  }
  tell("%s: not restored from %s: the disk differs from it in more than boot indicators and "
       "types: %d other byte%s, at %s; nothing was written",
       lead, shown_path(disk.backup), others, others == 1 ? " differs" : "s differ", named);
  return false;
}

// "disk 0x80 (hd0.img)", the lead of every line about disk d on standard
// error. The text lives until the next call for the same disk.
const char *lead_of(int d) {
  static char lead[2][4 * name_size + 32];
  text_builder line(lead[d], sizeof lead[d]);
  line.put_text("disk ");
  line.put_hex_byte(static_cast<uint8_t>(first_disk + d));
  line.put_text(" (");
  line.put_text(shown_path(disk_image_path(d)));
  line.put_char(')');
  return lead[d];
}

// Every check before anything is written, for both disks first: the
// backups, the disks' sectors, the bytes that differ, and, for a disk that
// is to be written, that it takes the write. Each problem is told; false
// when there was one.
bool checked(bool dry_run) {
  bool fine = true;
  for (int d = 0; d < 2; ++d) {
    if (!disks[d].named)
      continue;
    const char *lead = lead_of(d);
    fine = read_backup(d, lead) && read_disk(d, lead) && only_roles_differ(d, lead) && fine;
  }
  if (!fine)
    return false;
  for (int d = 0; d < 2; ++d) {
    if (!disks[d].named || disks[d].differing == 0)
      continue;
    if (const char *problem = write_problem_foreseen(d, true)) {
      tell("%s could not be written: %s%s", lead_of(d), problem,
           dry_run ? "" : "; nothing was changed");
      fine = false;
    }
  }
  return fine;
}

// Whether disk d holds its backup at the end: it did from the start, or its
// write went through (in a dry run: would).
bool holds_backup(int d, bool dry_run) {
  return disks[d].differing == 0 || dry_run || disk_written(d);
}

bool written(int d, bool dry_run) { return disks[d].differing > 0 && (dry_run || disk_written(d)); }

// Disk 0x80's table as the run leaves it, for what it then boots: a dry
// run's backup; after a real run what the disk holds when it can be read,
// else what it should.
const partition_table &table_at_end(bool dry_run) {
  static partition_table t;
  t = partition_table{};
  const restored_disk &disk = disks[0];
  memcpy(t.boot_sectors, holds_backup(0, dry_run) ? disk.saved : disk.now, sector_size);
  if (dry_run)
    return t;
  uint8_t now[sector_size];
  if (read_image_again(0, now).what == disk_refusal::kind::none)
    memcpy(t.boot_sectors, now, sector_size);
  return t;
}

void put_text_disk(int d, bool dry_run) {
  const restored_disk &disk = disks[d];
  printf("disk 0x%02X (", first_disk + d);
  put_plain_path(stdout, disk_image_path(d));
  fputs("): ", stdout);
  if (disk.differing == 0) {
    fputs("holds its backup ", stdout);
    put_plain_path(stdout, disk.backup);
    fputs(" already (unchanged)\n", stdout);
    return;
  }
  const char *plural = disk.differing == 1 ? "" : "s";
  if (dry_run) {
    fputs("would be restored from ", stdout);
    put_plain_path(stdout, disk.backup);
    printf(", %d byte%s would change\n", disk.differing, plural);
    put_text_byte_changes(disk.now, disk.saved);
    return;
  }
  if (disk_written(d)) {
    fputs("restored from ", stdout);
    put_plain_path(stdout, disk.backup);
    printf(", %d byte%s changed\n", disk.differing, plural);
    return;
  }
  fputs("not restored from ", stdout);
  put_plain_path(stdout, disk.backup);
  const char *problem = disk_write_problem(d);
  printf(" (%s)\n", problem != nullptr ? problem : "not written");
}

void put_text_boots(bool dry_run) {
  const partition_table &t = table_at_end(dry_run);
  const int16_t part = booted_entry(t);
  const char *verb = dry_run ? "would then boot" : "now boots";
  if (part != 0) {
    printf("disk 0x80 %s partition %d\n", verb, part);
    return;
  }
  printf("disk 0x80 %s nothing: ", verb);
  int16_t active[4];
  const int16_t count = active_boot_entries(t, active);
  if (count == 0) {
    fputs("no entry among 1 to 4 is active\n", stdout);
    return;
  }
  // Two or more: with one, disk 0x80 boots it.
  char words[64];
  text_builder line(words, sizeof words);
  put_active_entries(line, active, count);
  puts(words);
}

void put_json_disk(json_writer &json, int d, bool dry_run) {
  const restored_disk &disk = disks[d];
  json.line(4).open_object().key("bios_number").number(static_cast<uint32_t>(first_disk + d));
  json.key("path").string(disk_image_path(d)).key("backup").string(disk.backup);
  json.key("written").boolean(written(d, dry_run)).key("changed").boolean(written(d, dry_run));
  json.line(5);
  put_json_byte_changes(json, disk.now, disk.saved);
  if (const char *problem = dry_run ? nullptr : disk_write_problem(d))
    json.key("error").string(problem);
  json.close_object();
}

void put_json(const command_line &args, bool dry_run) {
  json_writer json(stdout);
  json.open_object().line(2).key("format").number(1);
  json.line(2).key("dry_run").boolean(dry_run);
  json.line(2).key("restore").string(args.restore_from);
  json.line(2).key("disks").open_array();
  bool changed = false;
  for (int d = 0; d < 2; ++d) {
    if (!disks[d].named)
      continue;
    put_json_disk(json, d, dry_run);
    changed = changed || written(d, dry_run);
  }
  const int16_t part = booted_entry(table_at_end(dry_run));
  json.line(2).close_array().line(2).key("changed").boolean(changed);
  json.line(2).key("boots");
  if (part != 0)
    json.number(static_cast<uint32_t>(part));
  else
    json.null();
  json.line(0).close_object().end();
}

exit_status report(const command_line &args, bool dry_run) {
  if (args.json) {
    put_json(args, dry_run);
  } else {
    for (int d = 0; d < 2; ++d)
      if (disks[d].named)
        put_text_disk(d, dry_run);
    put_text_boots(dry_run);
  }
  return standard_output_written() ? exit_normal : exit_console_ended;
}

// The end on standard error, as after --set: each write the program refused
// itself, each lost log line, each write that failed on its way to the disk
// and then each disk that holds its backup. exit_write_failed when a write
// did not go through, exit_log_lost when only a log line was lost, else
// `printed`.
exit_status end_of_restore(exit_status printed) {
  tell_refused_writes();
  const bool lost = tell_lost_log_lines();
  bool failed = false;
  for (int d = 0; d < 2; ++d) {
    if (!disks[d].named || disks[d].differing == 0 || disk_written(d))
      continue;
    failed = true;
    if (const int err = disk_write_errno(d))
      tell("%s: the write of sector 0 failed: %s; it may not hold the changes", lead_of(d),
           error_words(err));
  }
  for (int d = 0; failed && d < 2; ++d)
    if (disks[d].named && holds_backup(d, false))
      tell("%s holds its backup %s", lead_of(d), shown_path(disks[d].backup));
  if (failed)
    return exit_write_failed;
  if (lost)
    return exit_log_lost;
  return printed;
}

} // namespace

exit_status run_restore(const command_line &args) {
  // A closed output pipe is a failed write, told by the exit status.
  signal(SIGPIPE, SIG_IGN);
  for (int d = 0; d < 2; ++d) {
    disks[d].named = d == 0 || args.hd1 != nullptr;
    if (disks[d].named &&
        !restore_backup_name(args.restore_from, static_cast<uint8_t>(first_disk + d),
                             disks[d].backup, name_size)) {
      tell("%s: the name of its backup is too long; nothing was written", lead_of(d));
      return exit_refused;
    }
  }
  if (!checked(args.dry_run))
    return exit_refused;
  if (args.dry_run)
    return report(args, true);

  // What was checked is what the disks must still hold when the writes
  // start; the check before each write covers the moment after this.
  const int changed = disk_changed_since_start();
  if (changed >= 0) {
    tell("the disks changed since they were checked (disk 0x%02X, %s, was changed by another "
         "program): nothing was written",
         first_disk + changed, shown_path(disk_image_path(changed)));
    return exit_refused;
  }
  // One write-back: no ending signal between the two disks' writes.
  guard_writes(true);
  for (int d = 0; d < 2; ++d)
    if (disks[d].named && disks[d].differing > 0)
      disk_restore(static_cast<uint8_t>(first_disk + d), disks[d].saved);
  guard_writes(false);
  return end_of_restore(report(args, false));
}
