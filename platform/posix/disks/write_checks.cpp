// The checks before a write, and the looks a dry run, --set and --restore
// take before they write: nothing slow stands between the check and the
// write that follows it.
#include "platform/posix/disks/disk_images.h"

#include "platform/posix/disks/disk_image.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/text/messages.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

const refusal_words &words_of(write_refusal r) {
  static const refusal_words words[] = {
      {"", ""},
      {"replaced", "its path names another file now (replaced or removed since the start)"},
      {"changed by another program", "another program changed its sector 0 since this run read it"},
      {"no backup", "no backup could be made"},
  };
  return words[static_cast<int>(r)];
}

// Whether the path still names the very file or device that is open: an
// image renamed over or deleted takes no write meant for the path.
bool path_names_open_image(const disk_image &image) {
  struct stat by_path, open_one;
  return stat(image.file.path, &by_path) == 0 && fstat(image.file.disk.fd, &open_one) == 0 &&
         same_disk_file(open_one, by_path);
}

namespace {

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

} // namespace

// Why this write must not go out. A disk that cannot be read again fails
// the write itself (read_errno). A sector that holds `sector` already needs
// no write (already_there). The backup was made at the start: nothing slow
// stands between this check and the write that follows it.
write_check check_before_write(disk_image &image, const uint8_t *sector) {
  write_check check;
  if (backup_prefix != nullptr && !image.sector.backed_up) {
    check.refusal = write_refusal::no_backup;
    return check;
  }
  if (!path_names_open_image(image)) {
    check.refusal = write_refusal::replaced;
    return check;
  }
  const disk_refusal read = read_sector_zero(image.file.disk, check.now);
  if (read.what == disk_refusal::kind::system_error) {
    check.read_errno = read.error;
    return check;
  }
  // An image cut shorter than a sector was changed too.
  if (read.what != disk_refusal::kind::none || !unchanged_since_read(image, check.now)) {
    check.refusal = write_refusal::changed;
    return check;
  }
  // Every byte is this run's: what the disk holds now is what it knows.
  memcpy(image.sector.known, check.now, sector_size);
  check.already_there = memcmp(check.now, sector, sector_size) == 0;
  return check;
}

int disk_changed_since_start() {
  for (int d = 0; d < 2; ++d) {
    const disk_image &image = run_images[d];
    if (!read_whole_at_start(image))
      continue;
    uint8_t now[sector_size];
    const disk_refusal read = read_sector_zero(image.file.disk, now);
    // A disk that cannot be read now fails its write with its own error.
    if (read.what == disk_refusal::kind::system_error)
      continue;
    if (read.what != disk_refusal::kind::none ||
        memcmp(now, image.sector.at_start, sector_size) != 0)
      return d;
  }
  return -1;
}

const char *write_problem_foreseen(int d, bool changes_bytes) {
  const disk_image &image = run_images[d];
  // No image, or one that could not be opened.
  if (image.file.disk.fd < 0)
    return error_words(image.file.reason.error != 0 ? image.file.reason.error : EIO);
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
