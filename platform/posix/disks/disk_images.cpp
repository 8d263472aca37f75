#include "platform/posix/disks/disk_images.h"

#include "core/editor/program.h"
#include "core/partitions/boot_sectors.h"
#include "platform/posix/disks/disk_identity.h"
#include "platform/posix/disks/disk_locks.h"
#include "platform/posix/disks/disk_refusal.h"
#include "platform/posix/disks/error_codes.h"
#include "platform/posix/disks/sector_backup.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/machine/end_signals.h"
#include "platform/posix/machine/event_log.h"
#include "platform/posix/machine/machine_services.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"
#include "platform/services.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// Why a write was refused before it went out.
enum class write_refusal { none, replaced, changed, no_backup };

struct refusal_words {
  const char *logged; // after "write 0x8N refused: " in the log
  const char *told;   // after "was not written: " on standard error
};

const refusal_words &words_of(write_refusal r) {
  static const refusal_words words[] = {
      {"", ""},
      {"replaced", "its path names another file now (replaced or removed since the start)"},
      {"changed by another program", "another program changed its sector 0 since this run read it"},
      {"no backup", "no backup could be made"},
  };
  return words[static_cast<int>(r)];
}

// One image and what this run knows of it.
struct disk_image {
  // The file or block device as opened at the start.
  struct {
    const char *path = nullptr; // nullptr: no image named for this drive
    int fd = -1;                // opened for reading alone
    struct stat st = {};        // fd's fstat at the open: a file or a block device
    int open_errno = 0;         // why the image could not be opened at all
    bool no_disk = false;       // neither a file nor a block device
    int write_errno = 0;        // nonzero: it takes no write, for this reason
    // Opened when the first write that changes a byte is due, and kept.
    sector_writer writer;
    disk_identity identity;
    // A loop device's file, locked with it when the two share sector 0.
    int backing_fd = -1;
    // The other loop devices whose sector 0 shares bytes with the image's,
    // looked at for another program's lock but never held: each may share
    // bytes with a disk that shares none with this one.
    int sharing_fds[8];
    int sharing_count = 0;
    logical_sector logical; // what its entries' sector counts count
  } file;
  // Sector 0 as this run has seen it.
  struct {
    // As read at the start, before anything else: the editor's first read,
    // the backup and what a --set rehearsal ran on. start_read: 0, the
    // errno of the read, or -1 for an image shorter than a sector.
    uint8_t at_start[sector_size];
    bool started = false;
    int start_read = 0;
    bool start_given = false; // the editor's first read has taken it
    bool backed_up = false;
    // As this run last read or wrote it: another program's change since
    // then must not be written over. After a failed write the disk may hold
    // either that or what was being written.
    uint8_t known[sector_size];
    bool known_valid = false;
    uint8_t attempted[sector_size];
    bool attempted_valid = false;
  } sector;
  // The latest write of the run.
  struct {
    bool made = false;                           // a write was made (or refused)
    bool ok = false;                             // and it went through
    write_refusal refusal = write_refusal::none; // why it was refused
    int failed_errno = 0;                        // why it failed on its way, or 0
  } last_write;
};

const char *backup_prefix = nullptr;

// --sector-size: the logical sector of image files in bytes (0: not given,
// 512).
int image_sector_bytes = 0;

// A write of the current write-back was refused by the program itself, and
// what then ends the program (nullptr: nothing, the caller looks).
bool refused_in_write_back = false;
void (*end_after_refusal)() = nullptr;

disk_image images[2];

// Whether the open image takes a write, asked without writing or opening
// for writing: 0 or the errno. An immutable file gives EPERM, a read-only
// mount EROFS.
int writability_errno(const disk_image &image) {
  if (access(image.file.path, W_OK) != 0)
    return errno;
  int read_only = 0;
  if (S_ISBLK(image.file.st.st_mode) && ioctl(image.file.fd, BLKROGET, &read_only) == 0 &&
      read_only != 0)
    return EROFS;
  return 0;
}

// Each image is opened for reading alone: udev probes a disk again each time
// a descriptor opened for writing on it is closed, and a run that changes
// nothing of a disk must not make it do so.
void open_image(disk_image &image, const char *path) {
  image.file.path = path;
  if (path == nullptr)
    return;
  disk_refusal refused;
  int unused_write_errno;
  image.file.fd = open_image_path(path, O_RDONLY, refused, unused_write_errno, image.file.st);
  if (image.file.fd < 0) {
    image.file.no_disk = refused.what == disk_refusal::kind::not_a_disk;
    image.file.open_errno = refused.error;
    return;
  }
  // Reads and writes of a disk wait until they are done. O_NONBLOCK is the
  // only status flag the open set, so clearing them all clears it alone.
  fcntl(image.file.fd, F_SETFL, 0);
  image.file.write_errno = writability_errno(image);
  image.file.identity = identity_of(image.file.fd, image.file.st);
  image.file.logical = logical_sector_of(image.file.fd, image.file.st,
                                         image_sector_bytes != 0 ? image_sector_bytes : 512);
  if (!is_bound_loop_device(image.file.fd, image.file.st))
    return;
  // A loop device whose offset puts its sector 0 elsewhere in the file is
  // a disk of its own: an instance on the file does not hold it.
  if (image.file.identity.offset < sector_size)
    image.file.backing_fd = open_backing_file(image.file.fd, image.file.st);
  image.file.sharing_count =
      open_loop_devices_sharing(image.file.identity, image.file.st.st_rdev, image.file.sharing_fds,
                                sizeof image.file.sharing_fds / sizeof image.file.sharing_fds[0]);
}

// A loop device is locked together with its file when the two share
// sector 0, so that an instance on the file and one on the loop device
// meet. Another loop device that shares bytes of sector 0 with it is only
// looked at: each of two instances holds its own locks before it looks at
// the other's, so the later one sees the earlier one's.
bool image_locked_elsewhere(const disk_image &image) {
  if (locked_elsewhere(image.file.fd) || locked_elsewhere(image.file.backing_fd))
    return true;
  for (int i = 0; i < image.file.sharing_count; ++i)
    if (held_elsewhere(image.file.sharing_fds[i]))
      return true;
  return false;
}

disk_status fail(const disk_failure &failure) {
  set_extended_error(failure.extended);
  return disk_status{failure.device_code, true};
}

disk_status succeed() {
  set_extended_error(extended_error{0, 0, 0, 0});
  return disk_status{0, false};
}

// Whether the image can take no transfer of this kind at all, and why: none
// was named, it holds no sectors, it could not be opened, or (for a write)
// it was opened read-only.
bool unusable(const disk_image &image, transfer_kind kind, disk_failure &why) {
  if (image.file.path == nullptr)
    why = no_image_failure();
  else if (image.file.no_disk)
    why = unknown_media_failure();
  else if (image.file.fd < 0)
    why = failure_from_errno(image.file.open_errno, kind);
  else if (kind == transfer_kind::write && image.file.write_errno != 0)
    why = failure_from_errno(image.file.write_errno, kind);
  else
    return false;
  return true;
}

// Sector 0 as the image holds it at the start, read once for the backup and
// the editor's first read alike.
void read_at_start(disk_image &image) {
  disk_failure why;
  if (unusable(image, transfer_kind::read, why))
    return;
  image.sector.start_read = read_sector_zero(image.file.fd, image.file.st, image.sector.at_start);
  image.sector.started = image.sector.start_read == 0;
}

disk_status read_sector(disk_image &image, uint8_t *sector) {
  disk_failure why;
  if (unusable(image, transfer_kind::read, why))
    return fail(why);
  uint8_t buffer[sector_size];
  int err;
  if (!image.sector.start_given) {
    // The first read is the one made at the start.
    image.sector.start_given = true;
    err = image.sector.start_read;
    memcpy(buffer, image.sector.at_start, sector_size);
  } else {
    err = read_sector_zero(image.file.fd, image.file.st, buffer);
  }
  if (err != 0)
    return fail(err < 0 ? short_image_failure() : failure_from_errno(err, transfer_kind::read));
  memcpy(sector, buffer, sector_size);
  memcpy(image.sector.known, buffer, sector_size);
  image.sector.known_valid = true;
  image.sector.attempted_valid = false;
  return succeed();
}

// Whether the path still names the very file or device that is open: an
// image renamed over or deleted takes no write meant for the path.
bool path_names_open_image(const disk_image &image) {
  struct stat by_path, open_one;
  if (stat(image.file.path, &by_path) != 0 || fstat(image.file.fd, &open_one) != 0)
    return false;
  if (S_ISBLK(open_one.st_mode))
    return S_ISBLK(by_path.st_mode) && by_path.st_rdev == open_one.st_rdev;
  return by_path.st_dev == open_one.st_dev && by_path.st_ino == open_one.st_ino;
}

// Whether sector 0 as it is now (`now`) is what this run last read or wrote
// there. After a failed write the disk may hold any mix of the two (a
// device that failed part way, a write that reached the cache but not the
// disk): each byte is either as this run knew it or as it tried to write it.
bool unchanged_since_read(const disk_image &image, const uint8_t *now) {
  if (!image.sector.known_valid)
    return false;
  for (int i = 0; i < sector_size; ++i) {
    if (now[i] == image.sector.known[i])
      continue;
    if (!image.sector.attempted_valid || now[i] != image.sector.attempted[i])
      return false;
  }
  return true;
}

// Why this write must not go out. A disk that cannot be read again fails
// the write itself: read_errno tells why. A sector that holds `sector`
// already needs no write: already_there. The backup was made at the start:
// nothing slow stands between this check and the write that follows it.
// `now`: sector 0 as read again for the check.
write_refusal check_before_write(disk_image &image, const uint8_t *sector, int &read_errno,
                                 bool &already_there, uint8_t *now) {
  read_errno = 0;
  already_there = false;
  if (backup_prefix != nullptr && !image.sector.backed_up)
    return write_refusal::no_backup;
  if (!path_names_open_image(image))
    return write_refusal::replaced;
  const int err = read_sector_zero(image.file.fd, image.file.st, now);
  if (err > 0) {
    read_errno = err;
    return write_refusal::none;
  }
  // An image cut shorter than a sector was changed too.
  if (err != 0 || !unchanged_since_read(image, now))
    return write_refusal::changed;
  // Every byte is this run's: what the disk holds now is what it knows.
  memcpy(image.sector.known, now, sector_size);
  already_there = memcmp(now, sector, sector_size) == 0;
  return write_refusal::none;
}

// This run's copy of sector 0 is what the disk holds.
void note_written(disk_image &image, const uint8_t *sector) {
  memcpy(image.sector.known, sector, sector_size);
  image.sector.known_valid = true;
  image.sector.attempted_valid = false;
}

disk_status write_sector(disk_image &image, const uint8_t *sector) {
  image.last_write.failed_errno = 0;
  image.last_write.refusal = write_refusal::none;
  disk_failure why;
  // An image opened read-only is read again all the same: a sector that
  // holds the bytes already takes no write.
  if (image.file.fd < 0 && unusable(image, transfer_kind::write, why)) {
    image.last_write.failed_errno = image.file.open_errno;
    return fail(why);
  }
  int read_errno;
  bool already_there;
  uint8_t now[sector_size];
  image.last_write.refusal = check_before_write(image, sector, read_errno, already_there, now);
  if (image.last_write.refusal != write_refusal::none)
    return fail(refused_write_failure());
  if (read_errno != 0) {
    image.last_write.failed_errno = read_errno;
    return fail(failure_from_errno(read_errno, transfer_kind::write));
  }
  // Nothing to change on this disk: done, as a write that went through.
  if (already_there) {
    note_written(image, sector);
    return succeed();
  }
  if (image.file.write_errno != 0) {
    image.last_write.failed_errno = image.file.write_errno;
    return fail(failure_from_errno(image.file.write_errno, transfer_kind::write));
  }
  memcpy(image.sector.attempted, sector, sector_size);
  image.sector.attempted_valid = true;
  // Only the bytes this run changes go out: a byte another program changes
  // after the check (another entry, boot code) is not written over.
  int err = open_sector_writer(image.file.fd, image.file.st, image.file.writer);
  if (err == 0)
    err = write_sector_zero(image.file.writer, image.file.fd, image.file.st, sector, now);
  if (err != 0) {
    image.last_write.failed_errno = err;
    return fail(failure_from_errno(err, transfer_kind::write));
  }
  // The editor goes on as if the sector were on the disk: make it so.
  if (const int err = sync_to_disk(image.file.writer.fd)) {
    image.last_write.failed_errno = err;
    return fail(failure_from_errno(err, transfer_kind::write));
  }
  note_written(image, sector);
  return succeed();
}

// The log line of one sector write: `event` "write", or "restore" for a
// backup put back.
void log_write(const char *event, uint8_t drive, const disk_image &image, bool ok) {
  char line[80];
  if (ok || image.last_write.refusal == write_refusal::none)
    snprintf(line, sizeof line, "%s 0x%02x %s", event, drive, ok ? "ok" : "error");
  else
    snprintf(line, sizeof line, "%s 0x%02x refused: %s", event, drive,
             words_of(image.last_write.refusal).logged);
  log_event(line);
}

// One write of the disk's sector 0 through the checks before it, noted as
// the disk's latest and logged as `event`.
disk_status write_and_log(const char *event, uint8_t drive, const uint8_t *sector) {
  disk_image &disk = images[drive & 1];
  const disk_status status = write_sector(disk, sector);
  disk.last_write.made = true;
  disk.last_write.ok = status.ax == 0;
  refused_in_write_back = refused_in_write_back || disk.last_write.refusal != write_refusal::none;
  log_write(event, drive, disk, status.ax == 0);
  return status;
}

// How long the locks of the images are waited for: another tool (udev
// after a change of a disk, a partitioning tool finishing) holds one for a
// moment.
uint32_t lock_wait_ms = 5000;
// After this long, standard error says whose lock is awaited.
constexpr uint32_t lock_wait_told_ms = 500;

// "5 seconds", "1 second", "0.5 seconds": a time in milliseconds as the
// command line gives it. The text lives until the next call.
const char *seconds(uint32_t ms) {
  static char text[32];
  if (ms % 1000 == 0)
    snprintf(text, sizeof text, "%u second%s", ms / 1000, ms == 1000 ? "" : "s");
  else
    snprintf(text, sizeof text, "%u.%03u seconds", ms / 1000, ms % 1000);
  // No trailing zeros after the point.
  if (char *point = strchr(text, '.')) {
    char *end = strchr(point, ' ');
    char *last = end - 1;
    while (*last == '0')
      --last;
    memmove(last + 1, end, strlen(end) + 1);
  }
  return text;
}

// Who holds the lock of the image, "flock (process 7195)", or nullptr when
// that cannot be seen from here. The text lives until the next call.
const char *lock_holder_of(const disk_image &image) {
  char name[64];
  int pid = lock_holder(image.file.fd, name, sizeof name);
  if (pid == 0)
    pid = lock_holder(image.file.backing_fd, name, sizeof name);
  for (int i = 0; pid == 0 && i < image.file.sharing_count; ++i)
    pid = lock_holder(image.file.sharing_fds[i], name, sizeof name);
  if (pid == 0)
    return nullptr;
  static char holder[128];
  snprintf(holder, sizeof holder, "%s (process %d)", name[0] != '\0' ? shown_path(name) : "?", pid);
  return holder;
}

// The first image whose lock another program holds, each lock taken
// without waiting (see image_locked_elsewhere), or nullptr when every lock
// is taken.
const disk_image *first_image_locked_elsewhere() {
  for (const disk_image &image : images) {
    if (image_locked_elsewhere(image))
      return &image;
  }
  return nullptr;
}

// The locks of image_locked_elsewhere, each one waited for in the kernel
// until its holder lets go: nullptr when every one was free at its turn,
// otherwise the image whose wait a signal cut short.
const disk_image *take_locks_waiting() {
  for (const disk_image &image : images) {
    if (take_lock_waiting(image.file.fd) != 0 || take_lock_waiting(image.file.backing_fd) != 0)
      return &image;
    for (int i = 0; i < image.file.sharing_count; ++i)
      if (wait_for_lock_release(image.file.sharing_fds[i]) != 0)
        return &image;
  }
  return nullptr;
}

// Takes the lock of every image, waiting up to lock_wait_ms for one that
// another program holds, and saying after lock_wait_told_ms whose it is.
// Returns the image still held by another at the end of the wait, or
// nullptr when every lock is taken. udev holds a lock for a moment at a
// time, and one probe may follow another at once: the wait blocks in the
// kernel, which wakes it at the holder's release, under a timer that cuts
// it short at the moment of telling and at the bound.
const disk_image *wait_for_locks() {
  // The wait starts at the first lock found held: a start that takes every
  // lock at once never reads the clock nor sets a timer.
  const disk_image *held = first_image_locked_elsewhere();
  if (held == nullptr || lock_wait_ms == 0)
    return held;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  const bool telling = lock_wait_ms > lock_wait_told_ms;
  bool told = false;
  begin_lock_wait();
  for (;;) {
    // Told before the bound is looked at: a wait past the moment of telling
    // is told even when the program ran late and its bound has passed too.
    const uint32_t waited = static_cast<uint32_t>(milliseconds_since(start));
    if (!told && telling && waited >= lock_wait_told_ms) {
      const char *holder = lock_holder_of(*held);
      tell("waiting for the lock on %s, held by %s, for up to %s (--lock-wait)",
           shown_path(held->file.path), holder != nullptr ? holder : "another program",
           seconds(lock_wait_ms));
      told = true;
    }
    if (waited >= lock_wait_ms)
      break;
    arm_lock_wait((!told && telling ? lock_wait_told_ms : lock_wait_ms) - waited);
    const disk_image *cut_short = take_locks_waiting();
    // No signal comes while the line is told or the locks are looked at.
    arm_lock_wait(0);
    // Each lock was free at its turn; now all of them at once, as a start
    // without a wait finds them.
    held = cut_short != nullptr ? cut_short : first_image_locked_elsewhere();
    if (held == nullptr)
      break;
  }
  end_lock_wait();
  return held;
}

} // namespace

int keep_disks_apart(const char *const paths[2], const disk_identity ids[2]) {
  if (!shares_sector_zero(ids[0], ids[1]))
    return exit_normal;
  // A partition that starts at sector 0 is the disk under another number.
  const char *partition[2];
  for (int d = 0; d < 2; ++d) {
    const bool is_partition = ids[d].partition != 0 && ids[d].partition != ids[1 - d].partition;
    partition[d] = is_partition ? shown_path(paths[d]) : nullptr;
  }
  const char *const note = " is a partition that starts at the disk's sector 0)";
  tell("%s and %s are the same disk%s%s%s%s%s%s; writing both would overwrite one disk's sector "
       "with the other's",
       shown_path(paths[0]), shown_path(paths[1]), partition[0] != nullptr ? " (" : "",
       partition[0] != nullptr ? partition[0] : "", partition[0] != nullptr ? note : "",
       partition[1] != nullptr ? " (" : "", partition[1] != nullptr ? partition[1] : "",
       partition[1] != nullptr ? note : "");
  return exit_refused;
}

int open_disk_images(const char *hd0, const char *hd1) {
  open_image(images[0], hd0);
  open_image(images[1], hd1);
  const char *const paths[2] = {hd0, hd1};
  const disk_identity ids[2] = {images[0].file.identity, images[1].file.identity};
  if (const int refused = keep_disks_apart(paths, ids))
    return refused;
  for (const disk_image &image : images) {
    if (image.file.fd >= 0 && sector_size_contradicted(image.file.logical, image_sector_bytes)) {
      tell_sector_size_contradicted(image.file.path, image.file.logical, image_sector_bytes);
      return exit_refused;
    }
  }
  if (const disk_image *held = wait_for_locks()) {
    const char *holder = lock_holder_of(*held);
    char waited[96] = "";
    if (lock_wait_ms > 0)
      snprintf(waited, sizeof waited, ", still after %s; --lock-wait SECONDS waits longer",
               seconds(lock_wait_ms));
    // flock(1) and any other program can hold the same lock.
    tell("%s is locked by another program%s%s%s", shown_path(held->file.path),
         holder != nullptr ? ": " : " (another zantype, or one that holds flock on it)",
         holder != nullptr ? holder : "", waited);
    return exit_refused;
  }
  // Locked: what is read now is what the session starts from.
  for (disk_image &image : images)
    read_at_start(image);
  return exit_normal;
}

void set_lock_wait(uint32_t milliseconds) { lock_wait_ms = milliseconds; }

void set_image_sector_size(int bytes) { image_sector_bytes = bytes; }

const char *disk_image_path(int d) { return images[d].file.path; }

disk_identity disk_image_identity(int d) { return images[d].file.identity; }

const char *disk_image_same_as(int fd) {
  const disk_identity id = identity_of(fd);
  for (const disk_image &image : images) {
    if (same_identity(id, image.file.identity))
      return image.file.path;
  }
  return nullptr;
}

disk_status transfer_image(uint8_t op, uint8_t drive, uint8_t *image) {
  if (drive != first_disk && drive != second_disk)
    return fail(no_image_failure());
  disk_image &disk = images[drive & 1];
  if (op == op_read)
    return read_sector(disk, image);
  if (op != op_write) {
    // Unknown command (device error 3, extended error 22).
    set_extended_error(extended_error{22, 7, 4, 2});
    return disk_status{3, true};
  }
  // Every write is inside a write-back, whose guard_writes holds the signals
  // that end the program until the sectors are on the disks and logged.
  return write_and_log("write", drive, image);
}

disk_status disk_restore(uint8_t drive, const uint8_t *sector) {
  if (drive != first_disk && drive != second_disk)
    return fail(no_image_failure());
  return write_and_log("restore", drive, sector);
}

uint8_t disk_sector_units(uint8_t drive) {
  const disk_image &disk = images[drive & 1];
  return static_cast<uint8_t>(disk.file.fd >= 0 ? disk.file.logical.bytes / sector_size : 1);
}

void guard_image_writes(bool on) {
  // Held from the first write of a write-back to its last.
  if (on) {
    refused_in_write_back = false;
    hold_end_signals();
    return;
  }
  release_end_signals();
  // The write-back is whole; a disk that no longer holds what this run's
  // view of it is ends the editor here, before it shows that view again.
  if (refused_in_write_back && end_after_refusal != nullptr)
    end_after_refusal();
}

void end_at_refused_write(void (*end)()) { end_after_refusal = end; }

void set_backup_prefix(const char *prefix) { backup_prefix = prefix; }

int disk_write_errno(int d) { return images[d].last_write.failed_errno; }

bool tell_refused_writes() {
  bool any = false;
  for (int d = 0; d < 2; ++d) {
    const disk_image &image = images[d];
    if (image.last_write.refusal == write_refusal::none)
      continue;
    any = true;
    tell("disk 0x%02X (%s) was not written: %s", first_disk + d, shown_path(image.file.path),
         words_of(image.last_write.refusal).told);
  }
  return any;
}

namespace {

// The disks a backup is made of: those the editor will list, so those it
// may write. Without a recognised disk 0x80 the start fails, and nothing
// is written.
bool backed_up_disk(int d) {
  return images[0].sector.started &&
         entries_for_marker(layout_marker(images[0].sector.at_start)) != 0 &&
         images[d].sector.started &&
         entries_for_marker(layout_marker(images[d].sector.at_start)) != 0;
}

void tell_no_backup(int d, int err) {
  tell("disk 0x%02X (%s): no backup %s: %s; nothing was changed", first_disk + d,
       shown_path(images[d].file.path),
       shown_path(backup_path(backup_prefix, static_cast<uint8_t>(first_disk + d))),
       error_words(err));
}

} // namespace

int make_backups() {
  if (backup_prefix == nullptr)
    return exit_normal;
  for (int d = 0; d < 2; ++d) {
    if (!backed_up_disk(d))
      continue;
    const int err = write_backup(backup_prefix, static_cast<uint8_t>(first_disk + d),
                                 images[d].sector.at_start);
    if (err != 0) {
      tell_no_backup(d, err);
      // No half of a pair stays behind to refuse the next try.
      discard_backups();
      return exit_refused;
    }
    images[d].sector.backed_up = true;
  }
  return exit_normal;
}

void discard_backups() {
  for (int d = 0; d < 2; ++d) {
    if (images[d].sector.backed_up)
      remove_backup(static_cast<uint8_t>(first_disk + d));
    images[d].sector.backed_up = false;
  }
}

int check_backups() {
  if (backup_prefix == nullptr)
    return exit_normal;
  for (int d = 0; d < 2; ++d) {
    if (!backed_up_disk(d))
      continue;
    if (const int err = backup_refused(backup_prefix, static_cast<uint8_t>(first_disk + d))) {
      tell_no_backup(d, err);
      return exit_refused;
    }
  }
  return exit_normal;
}

int disk_changed_since_start() {
  for (int d = 0; d < 2; ++d) {
    const disk_image &image = images[d];
    if (!image.sector.started)
      continue;
    uint8_t now[sector_size];
    const int err = read_sector_zero(image.file.fd, image.file.st, now);
    // A disk that cannot be read now fails its write with its own error.
    if (err > 0)
      continue;
    if (err != 0 || memcmp(now, image.sector.at_start, sector_size) != 0)
      return d;
  }
  return -1;
}

const char *write_problem_foreseen(int d, bool changes_bytes) {
  const disk_image &image = images[d];
  disk_failure why;
  if (unusable(image, transfer_kind::read, why))
    return error_words(image.file.open_errno != 0 ? image.file.open_errno : EIO);
  // The path of an image renamed over or removed since the start names no
  // disk this run read: even a write that changes nothing is refused then.
  if (!path_names_open_image(image))
    return words_of(write_refusal::replaced).told;
  // A sector that holds the bytes already takes no write. Whether the file
  // or device takes a write was asked at the open, without opening it for
  // one: it is asked again now.
  if (const int err = changes_bytes ? writability_errno(image) : 0)
    return error_words(err);
  return nullptr;
}

bool disk_write_refused(int d) { return images[d].last_write.refusal != write_refusal::none; }

bool disk_written(int d) { return images[d].last_write.made && images[d].last_write.ok; }

const char *disk_write_problem(int d) {
  const disk_image &image = images[d];
  if (!image.last_write.made || image.last_write.ok)
    return nullptr;
  if (image.last_write.refusal != write_refusal::none)
    return words_of(image.last_write.refusal).told;
  return error_words(image.last_write.failed_errno != 0 ? image.last_write.failed_errno : EIO);
}
