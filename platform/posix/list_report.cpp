#include "platform/posix/list_report.h"

#include "core/editor/boot_disks.h"
#include "core/editor/dialogue_texts.h"
#include "core/editor/listing.h"
#include "core/partitions/boot_sectors.h"
#include "core/partitions/partition_types.h"
#include "core/partitions/unit_letter.h"
#include "core/terminal/line_buffer.h"
#include "platform/posix/error_codes.h"
#include "platform/posix/text_escape.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

constexpr int exit_failed_start = 255;

// The first sector of the image at `path` into `image`, through a
// descriptor that cannot write. A FIFO or a terminal is not waited for:
// without data at hand the read fails. False with the failure that a PC
// disk call would report.
bool read_image(const char *path, uint8_t *image, disk_failure &failure) {
  const int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    failure = failure_from_errno(errno, transfer_kind::read);
    return false;
  }
  int got = 0;
  bool ok = true;
  while (ok && got < sector_size) {
    const ssize_t n = pread(fd, image + got, sector_size - got, got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      failure = failure_from_errno(errno, transfer_kind::read);
      ok = false;
    } else if (n == 0) {
      failure = short_image_failure();
      ok = false;
    } else {
      got += static_cast<int>(n);
    }
  }
  close(fd);
  return ok;
}

// Reads disk `drive` into its image and counts its partitions, as start-up
// does; the failure of disk 0x80 is told on standard error in the editor's
// words.
bool read_disk(partition_table &t, uint8_t drive, const char *path) {
  uint8_t *image = t.boot_sectors + sector_size * (drive & 1);
  disk_failure failure;
  if (!read_image(path, image, failure)) {
    if (drive == first_disk) {
      // Every failed hosted disk call sets the carry flag: both lines.
      format_extended_error(failure.extended);
      fprintf(stderr, "%s\n%s\n", device_error_text(failure.device_code), line_buffer);
    }
    return false;
  }
  if (!count_partitions(t, drive)) {
    if (drive == first_disk)
      fprintf(stderr, "%s\n", unknown_disk_text);
    return false;
  }
  return true;
}

// What the listing says of partition n.
struct listed_partition {
  int number;
  uint8_t drive;
  int entry; // on its disk
  uint8_t boot_indicator;
  uint8_t type;
  partition_role role;
  const char *type_name; // the listing's name without its blanks; "none"
  char letter;           // 0: none
  uint32_t sectors;
  uint32_t kbytes;
};

listed_partition describe(const partition_table &t, int16_t n, uint8_t unit_letter) {
  const row_description row = describe_entry(t, n);
  listed_partition p{};
  p.number = n;
  p.drive = n <= t.first_disk_count ? first_disk : second_disk;
  p.entry = n <= t.first_disk_count ? n : n - t.first_disk_count;
  p.boot_indicator = t.boot_of(n);
  p.type = t.type_of(n);
  p.role = role_of_type(p.type);
  p.type_name = row.type_name != nullptr ? row.type_name : "none";
  while (*p.type_name == ' ')
    ++p.type_name;
  p.letter = row_drive_letter(p.type, unit_letter);
  if (p.letter == no_unit_letter)
    p.letter = 0;
  p.sectors = entry_sectors(t, n);
  p.kbytes = row.size_kb;
  return p;
}

const char *role_word(partition_role role) {
  switch (role) {
  case partition_role::zan:
    return "zan";
  case partition_role::extended_zan:
    return "extended";
  case partition_role::read_only:
    return "read_only";
  case partition_role::write_read:
    return "write_read";
  case partition_role::special:
    return "special";
  case partition_role::none:
    break;
  }
  return "none";
}

struct listed_disk {
  uint8_t drive;
  const char *path;
  int entries;
  int16_t first; // its first partition number
};

void put_plain(const listed_disk &disk, const listed_partition *parts) {
  printf("disk 0x%02X, %d entries: ", disk.drive, disk.entries);
  put_plain_path(stdout, disk.path);
  fputc('\n', stdout);
  for (int i = 0; i < disk.entries; ++i) {
    const listed_partition &p = parts[disk.first - 1 + i];
    // The name is at most 5 characters; the letter may be a character past Z.
    printf("%4d  0x%02X  %2d  0x%02X  0x%02X  %-5s  %c  %10lu  %10lu\n", p.number, p.drive, p.entry,
           p.boot_indicator, p.type, p.type_name, p.letter != 0 ? p.letter : '-',
           static_cast<unsigned long>(p.sectors), static_cast<unsigned long>(p.kbytes));
  }
}

void put_json(const listed_disk &disk, const listed_partition *parts, bool last_disk) {
  printf("    {\n      \"bios_number\": %d,\n      \"path\": ", disk.drive);
  put_json_string(stdout, disk.path);
  printf(",\n      \"entries\": %d,\n      \"partitions\": [\n", disk.entries);
  for (int i = 0; i < disk.entries; ++i) {
    const listed_partition &p = parts[disk.first - 1 + i];
    printf("        {\"number\": %d, \"entry\": %d, \"boot_indicator\": %d, \"type\": %d, "
           "\"role\": \"%s\", \"drive_letter\": ",
           p.number, p.entry, p.boot_indicator, p.type, role_word(p.role));
    if (p.letter != 0) {
      const char letter[2] = {p.letter, 0};
      put_json_string(stdout, letter);
    } else {
      fputs("null", stdout);
    }
    printf(", \"sectors\": %lu, \"kbytes\": %lu}%s\n", static_cast<unsigned long>(p.sectors),
           static_cast<unsigned long>(p.kbytes), i + 1 < disk.entries ? "," : "");
  }
  printf("      ]\n    }%s\n", last_disk ? "" : ",");
}

} // namespace

int list_partitions(const command_line &args) {
  // The numbering and the partition index as the editor builds them when
  // it reads the sectors.
  partition_table t{};
  if (!read_disk(t, first_disk, args.hd0))
    return exit_failed_start;
  // As in the editor, a second disk that cannot be read or is not
  // recognised is left out without a word.
  if (args.hd1 != nullptr)
    read_disk(t, second_disk, args.hd1);

  listed_disk disks[2] = {{first_disk, args.hd0, t.first_disk_count, 1},
                          {second_disk, args.hd1, t.part_count - t.first_disk_count,
                           static_cast<int16_t>(t.first_disk_count + 1)}};
  listed_partition parts[max_partitions];
  // The running unit letter as the listing moves it; without a unit driver
  // there is none.
  uint8_t letters[max_partitions];
  unit_letters(t, static_cast<uint8_t>(args.unit_letter), letters);
  for (int16_t n = 1; n <= t.part_count; ++n)
    parts[n - 1] = describe(t, n, letters[n - 1]);

  if (args.json)
    fputs("{\n  \"disks\": [\n", stdout);
  for (int d = 0; d < t.disks_read; ++d) {
    if (args.json)
      put_json(disks[d], parts, d + 1 == t.disks_read);
    else
      put_plain(disks[d], parts);
  }
  if (args.json)
    fputs("  ]\n}\n", stdout);
  return fflush(stdout) != 0 || ferror(stdout) ? 1 : 0;
}
