// The disk service of a real run: the editor's reads and writes of the
// images, each write through the checks before it, logged, and what became
// of the latest write of each disk.
#include "platform/posix/disks/disk_images.h"

#include "platform/posix/disks/disk_image.h"
#include "platform/posix/disks/error_codes.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/machine/end_signals.h"
#include "platform/posix/machine/event_log.h"
#include "platform/posix/machine/machine_services.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/text_escape.h"
#include "platform/services.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

namespace {

// A write of the current write-back was refused by the program itself, and
// what then ends the program (nullptr: nothing, the caller looks).
bool refused_in_write_back = false;
void (*end_after_refusal)() = nullptr;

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
  else if (image.file.disk.fd < 0)
    why = failure_of(image.file.reason, kind);
  else if (kind == transfer_kind::write && image.file.write_errno != 0)
    why = failure_from_errno(image.file.write_errno, kind);
  else
    return false;
  return true;
}

disk_status read_sector(disk_image &image, uint8_t *sector) {
  disk_failure why;
  if (unusable(image, transfer_kind::read, why))
    return fail(why);
  uint8_t buffer[sector_size];
  disk_refusal read;
  if (!image.sector.start_given) {
    // The first read is the one made at the start.
    image.sector.start_given = true;
    read = image.file.reason;
    memcpy(buffer, image.sector.at_start, sector_size);
  } else {
    read = read_sector_zero(image.file.disk, buffer);
  }
  // A sector of an unknown layout is read all the same: the editor tells.
  if (read.what != disk_refusal::kind::none && read.what != disk_refusal::kind::unknown_marker)
    return fail(failure_of(read, transfer_kind::read));
  memcpy(sector, buffer, sector_size);
  memcpy(image.sector.known, buffer, sector_size);
  image.sector.known_valid = true;
  image.sector.attempted_valid = false;
  return succeed();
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
  if (image.file.disk.fd < 0 && unusable(image, transfer_kind::write, why)) {
    image.last_write.failed_errno = image.file.reason.error;
    return fail(why);
  }
  const write_check check = check_before_write(image, sector);
  image.last_write.refusal = check.refusal;
  if (check.refusal != write_refusal::none)
    return fail(refused_write_failure());
  if (check.read_errno != 0) {
    image.last_write.failed_errno = check.read_errno;
    return fail(failure_from_errno(check.read_errno, transfer_kind::write));
  }
  // Nothing to change on this disk: done, as a write that went through.
  if (check.already_there) {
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
  int err = open_sector_writer_errno(image.file.disk, image.file.writer);
  if (err == 0)
    err = write_sector_zero_errno(image.file.writer, image.file.disk, sector, check.now);
  if (err != 0) {
    image.last_write.failed_errno = err;
    return fail(failure_from_errno(err, transfer_kind::write));
  }
  // The editor goes on as if the sector were on the disk: make it so.
  if (const int err = sync_to_disk_errno(image.file.writer.fd)) {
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
  disk_image &disk = run_images[drive & 1];
  const disk_status status = write_sector(disk, sector);
  disk.last_write.made = true;
  disk.last_write.ok = status.ax == 0;
  refused_in_write_back = refused_in_write_back || disk.last_write.refusal != write_refusal::none;
  log_write(event, drive, disk, status.ax == 0);
  return status;
}

} // namespace

disk_status transfer_image(uint8_t op, uint8_t drive, uint8_t *image) {
  if (drive != first_disk && drive != second_disk)
    return fail(no_image_failure());
  disk_image &disk = run_images[drive & 1];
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
  const disk_image &disk = run_images[drive & 1];
  return static_cast<uint8_t>(disk.file.disk.fd >= 0 ? disk.file.logical.bytes / sector_size : 1);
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

int disk_write_errno(int d) { return run_images[d].last_write.failed_errno; }

bool tell_refused_writes() {
  bool any = false;
  for (int d = 0; d < 2; ++d) {
    const disk_image &image = run_images[d];
    if (image.last_write.refusal == write_refusal::none)
      continue;
    any = true;
    tell("disk 0x%02X (%s) was not written: %s", first_disk + d, shown_path(image.file.path),
         words_of(image.last_write.refusal).told);
  }
  return any;
}

bool disk_write_refused(int d) { return run_images[d].last_write.refusal != write_refusal::none; }

bool disk_written(int d) { return run_images[d].last_write.made && run_images[d].last_write.ok; }

const char *disk_write_problem(int d) {
  const disk_image &image = run_images[d];
  if (!image.last_write.made || image.last_write.ok)
    return nullptr;
  if (image.last_write.refusal != write_refusal::none)
    return words_of(image.last_write.refusal).told;
  return error_words(image.last_write.failed_errno != 0 ? image.last_write.failed_errno : EIO);
}
