#include "platform/posix/runs/list_report.h"

#include "core/editor/listing.h"
#include "core/editor/program.h"
#include "core/partitions/boot_sectors.h"
#include "core/partitions/partition_types.h"
#include "core/partitions/table_checks.h"
#include "core/partitions/unit_letter.h"
#include "core/terminal/text_builder.h"
#include "platform/posix/disks/disk_guards.h"
#include "platform/posix/disks/disk_images.h"
#include "platform/posix/disks/disk_refusal.h"
#include "platform/posix/disks/sector_zero.h"
#include "platform/posix/runs/table_warnings.h"
#include "platform/posix/text/json_writer.h"
#include "platform/posix/text/messages.h"
#include "platform/posix/text/role_words.h"
#include "platform/posix/text/text_escape.h"

#include <stdio.h>

namespace {

// Takes disk `drive` as `look` found it (its sector 0 already in its
// image) and counts its partitions, as start-up does. The refusal of disk
// 0x80 is told on standard error in the editor's words, then in English
// with the file; the caller tells that of disk 0x81. The disk's logical
// sector (an image file's is --sector-size's, or 512) is in `look`. A block
// device that contradicts --sector-size is told instead, and `contradicted`
// set.
disk_refusal take_disk(partition_table &t, uint8_t drive, const char *path, int given_bytes,
                       const image_look &look, bool &contradicted) {
  const disk_refusal &r = look.refusal;
  contradicted = sector_size_contradicted(look.logical, given_bytes);
  if (contradicted)
    tell_sector_size_contradicted(path, look.logical, given_bytes);
  else if (r.what == disk_refusal::kind::none)
    count_and_index_partitions(t, drive);
  else if (drive == first_disk)
    tell_start_refused(path, r);
  return r;
}

// What the listing says of partition n.
struct listed_partition {
  int number;
  uint8_t drive;
  int entry; // on its disk
  uint8_t boot_indicator;
  uint8_t type;
  uint32_t start;        // the entry's first sector
  const char *type_name; // the listing's name without its blanks; "none"
  char letter;           // 0: none
  uint32_t sectors;
  kib_size kbytes; // past 32 bits for the largest counts of sectors over 1024 bytes
};

listed_partition describe(const partition_table &t, int16_t n, uint8_t unit_letter,
                          uint8_t sector_units) {
  const row_description row = describe_entry(t, n, sector_units);
  listed_partition p{};
  p.number = n;
  const bool first = n <= t.first_disk_count;
  p.drive = first ? first_disk : second_disk;
  p.entry = first ? n : n - t.first_disk_count;
  p.boot_indicator = t.boot_of(n);
  p.type = t.type_of(n);
  p.type_name = row.type_name != nullptr ? row.type_name : "none";
  while (*p.type_name == ' ')
    ++p.type_name;
  p.letter = row_drive_letter(p.type, unit_letter);
  if (p.letter == no_unit_letter)
    p.letter = 0;
  p.start =
      entry_first_sector(t.boot_sectors + (first ? 0 : sector_size), static_cast<int16_t>(p.entry));
  p.sectors = entry_sectors(t, n);
  p.kbytes = row.size;
  return p;
}

struct listed_disk {
  uint8_t drive;
  const char *path;
  int entries;
  int16_t first; // its first partition number
  int sector_bytes;
  disk_bytes size; // of the image or device, as its one open found it
};

// The plain listing's first line, naming the columns of its rows.
const char plain_header[] = "PART  DISK ENT  BOOT  TYPE  ROLE   DRIVE SECTORS      KBYTES\n";

// One line of the plain listing, put together without printf, whose
// formatting machinery costs a short-lived program more than everything
// else it does, and written with one fwrite.
struct plain_line {
  char text[256];
  text_builder line{text, sizeof text};

  // s, then blanks up to `width` characters.
  void left(const char *s, unsigned width) {
    const unsigned end = line.length + width;
    line.put_text(s);
    if (line.length < end)
      line.put_repeated(' ', end - line.length);
  }
  void write() { fwrite(text, 1, line.length, stdout); }
};

void put_plain(const listed_disk &disk, const listed_partition *parts) {
  {
    plain_line l;
    l.line.put_text("disk ");
    l.line.put_hex_byte(disk.drive);
    l.line.put_text(", ");
    l.line.put_unsigned_right(static_cast<uint32_t>(disk.entries), 0);
    l.line.put_text(" entries: ");
    l.write();
  }
  put_plain_path(stdout, disk.path);
  fputc('\n', stdout);
  for (int i = 0; i < disk.entries; ++i) {
    const listed_partition &p = parts[disk.first - 1 + i];
    plain_line l;
    l.line.put_unsigned_right(static_cast<uint32_t>(p.number), 4);
    l.line.put_text("  ");
    l.line.put_hex_byte(p.drive);
    l.line.put_text("  ");
    l.line.put_unsigned_right(static_cast<uint32_t>(p.entry), 2);
    l.line.put_text("  ");
    l.line.put_hex_byte(p.boot_indicator);
    l.line.put_text("  ");
    l.line.put_hex_byte(p.type);
    l.line.put_text("  ");
    // The name is at most 5 characters; the letter may be a character past Z.
    l.left(p.type_name, 5);
    l.line.put_text("  ");
    l.line.put_char(p.letter != 0 ? p.letter : '-');
    l.line.put_text("  ");
    l.line.put_unsigned_right(p.sectors, 10);
    l.line.put_text("  ");
    l.line.put_wide_unsigned_right(p.kbytes.high, p.kbytes.low, 10);
    l.line.put_char('\n');
    l.write();
  }
}

// The opening of a disk's object, up to its path.
void put_json_disk_start(json_writer &json, uint8_t drive, const char *path) {
  json.line(4).open_object();
  json.line(6).key("bios_number").number(drive);
  json.line(6).key("path").string(path);
}

// Each warning as a JSON string.
void put_json_warning(const char *text, void *json) {
  static_cast<json_writer *>(json)->string(text);
}

void put_json(json_writer &json, const listed_disk &disk, const listed_partition *parts,
              const uint8_t *sector) {
  put_json_disk_start(json, disk.drive, disk.path);
  json.line(6).key("listed").boolean(true);
  json.line(6).key("entries").number(static_cast<uint32_t>(disk.entries));
  json.line(6).key("warnings").open_array();
  for_each_table_warning(sector, disk.drive, disk.size, put_json_warning, &json);
  json.close_array();
  json.line(6).key("partitions").open_array();
  for (int i = 0; i < disk.entries; ++i) {
    const listed_partition &p = parts[disk.first - 1 + i];
    json.line(8).open_object();
    json.key("number").number(static_cast<uint32_t>(p.number));
    json.key("entry").number(static_cast<uint32_t>(p.entry));
    put_json_role_bytes(json, p.boot_indicator, p.type);
    json.key("drive_letter");
    // A letter past Z names no drive; the screen shows the character all the
    // same.
    if (p.letter >= 'A' && p.letter <= 'Z') {
      const char letter[2] = {p.letter, '\0'};
      json.string(letter);
    } else {
      json.null();
    }
    json.key("start").number(p.start).key("sectors").number(p.sectors);
    json.key("kbytes").number(static_cast<uint64_t>(p.kbytes.high) << 32 | p.kbytes.low);
    json.close_object();
  }
  json.line(6).close_array();
  json.line(6).key("sector_size").number(static_cast<uint32_t>(disk.sector_bytes));
  json.line(4).close_object();
}

// A second disk that was named but is not listed, and why.
void put_json_left_out(json_writer &json, uint8_t drive, const char *path, const disk_refusal &r) {
  put_json_disk_start(json, drive, path);
  json.line(6).key("listed").boolean(false);
  json.line(6).key("reason").string(refusal_text(r));
  json.line(4).close_object();
}

} // namespace

exit_status list_partitions(const command_line &args) {
  // The numbering and the partition index as the editor builds them when
  // it reads the sectors.
  partition_table t{};
  // Each image is opened once, for all the listing needs of it; nothing is
  // told of it before a standard stream on an image is refused (the
  // listing would be printed over its sector).
  const int file_bytes = args.sector_size != 0 ? args.sector_size : 512;
  const char *const paths[2] = {args.hd0, args.hd1};
  const image_look looks[2] = {
      look_at_image_path(args.hd0, t.boot_sectors, file_bytes),
      look_at_image_path(args.hd1, t.boot_sectors + sector_size, file_bytes)};
  const disk_identity ids[2] = {looks[0].identity, looks[1].identity};
  if (const exit_status refused = keep_standard_streams_off(paths, ids, false))
    return refused;
  // One disk named twice is refused as in the editor.
  if (const exit_status refused = keep_disks_apart(paths, ids))
    return refused;
  bool contradicted = false;
  const disk_refusal first =
      take_disk(t, first_disk, args.hd0, args.sector_size, looks[0], contradicted);
  if (contradicted)
    return exit_refused;
  if (first.what != disk_refusal::kind::none)
    return exit_first_disk_unusable;
  // As in the editor, a second disk that cannot be read or is not
  // recognised is left out; here it says why.
  disk_refusal second;
  if (args.hd1 != nullptr) {
    second = take_disk(t, second_disk, args.hd1, args.sector_size, looks[1], contradicted);
    if (contradicted)
      return exit_refused;
    if (second.what != disk_refusal::kind::none)
      tell_refusal(args.hd1, "disk 0x81 left out: ", second);
  }

  // What the entries' sector counts count, on each disk.
  const logical_sector sizes[2] = {looks[0].logical, looks[1].logical};
  listed_disk disks[2] = {
      {first_disk, args.hd0, t.first_disk_count, 1, sizes[0].bytes, looks[0].size},
      {second_disk, args.hd1, t.part_count - t.first_disk_count,
       static_cast<int16_t>(t.first_disk_count + 1), sizes[1].bytes, looks[1].size}};
  listed_partition parts[max_partitions];
  // The running unit letter as the listing moves it; without a unit driver
  // there is none.
  uint8_t letters[max_partitions];
  unit_letters(t, static_cast<uint8_t>(args.unit_letter), letters);
  for (int16_t n = 1; n <= t.part_count; ++n) {
    const int bytes = sizes[n > t.first_disk_count].bytes;
    parts[n - 1] = describe(t, n, letters[n - 1], static_cast<uint8_t>(bytes / sector_size));
  }

  for (int d = 0; d < t.disks_read; ++d)
    warn_table(t.boot_sectors + sector_size * d, disks[d].drive, disks[d].path, disks[d].size);
  if (!args.json) {
    fputs(plain_header, stdout);
    for (int d = 0; d < t.disks_read; ++d)
      put_plain(disks[d], parts);
    return standard_output_written() ? exit_normal : exit_console_ended;
  }
  // "format" changes only when a key changes its meaning.
  json_writer json(stdout);
  json.open_object().line(2).key("format").number(1);
  json.line(2).key("disks").open_array();
  for (int d = 0; d < t.disks_read; ++d)
    put_json(json, disks[d], parts, t.boot_sectors + sector_size * d);
  if (args.hd1 != nullptr && t.disks_read < 2)
    put_json_left_out(json, second_disk, args.hd1, second);
  json.line(2).close_array().line(0).close_object().end();
  return standard_output_written() ? exit_normal : exit_console_ended;
}
