// What other partitioning tools leave of a ZAN disk, and what the program
// then warns of. Each row starts from an image of 4 or 16 entries made here
// (every byte the tools should leave alone carries filler), runs the real
// tool on it, and holds the first sector against what the tool was seen to
// do (the manual page's CAVEATS) and the listing's warnings against the
// bytes the tool left.
#include "e2e_fixture.h"

#include <stdio.h>

#include <algorithm>
#include <sstream>

using images::boot_sector;

namespace e2e {
namespace {

constexpr size_t image_size = 64 * 1024 * 1024;

// Entries 1 to 4 of 8 MiB each from sector 2048 on (sectors 2048 to 67583),
// entry 1 the active ZAN partition; on 16 entries, 5 and 6 of 4 MiB after
// them (sectors 67584 to 83967). Blank: no boot code before entry 16.
boot_sector base(int entries, bool blank = false) {
  boot_sector s = entries == 4 ? boot_sector::four_entries() : boot_sector::sixteen_entries();
  s.set(1, {0x80, 0x04, 16384}).set(2, {0x00, 0x50, 16384});
  s.set(3, {0x00, 0x51, 16384}).set(4, {0x00, 0x06, 16384});
  if (entries == 16)
    s.set(5, {0x00, 0x51, 8192}).set(6, {0x00, 0x50, 8192});
  for (size_t i = 0; blank && i < 0x03C; ++i)
    s.bytes()[i] = 0;
  return s;
}

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// "entry K (sectors FIRST to LAST)" of the sector as the tool left it.
std::string entry(const std::vector<uint8_t> &b, int k) {
  const size_t at = images::entry_offset(k);
  const uint64_t first = le32(b, at + 8), count = le32(b, at + 12);
  return "entry " + std::to_string(k) + " (sectors " + std::to_string(first) + " to " +
         std::to_string(first + count - 1) + ")";
}

using warning = std::function<std::string(const std::vector<uint8_t> &)>;

warning gpt(int k) {
  return [k](const std::vector<uint8_t> &) {
    return "entry " + std::to_string(k) +
           " has type 0xEE, a GPT's protective entry: the disk holds a GPT, whose partitions "
           "this program does not see";
  };
}

warning inside(int k, int outer) {
  return [k, outer](const std::vector<uint8_t> &b) {
    char offset[8];
    snprintf(offset, sizeof offset, "0x%03zX", images::entry_offset(k));
    return entry(b, k) + " lies inside " + entry(b, outer) +
           ": left over from an earlier table, as a tool that knows only entries 1 to 4 leaves "
           "it; zeroing its 16 bytes at " +
           offset + " removes it";
  };
}

warning overlap(int k, int other) {
  return [k, other](const std::vector<uint8_t> &b) {
    return entry(b, k) + " overlaps " + entry(b, other) +
           ": a write to either partition can destroy the other";
  };
}

warning past_end(int k, uint64_t sectors) {
  return [k, sectors](const std::vector<uint8_t> &b) {
    return entry(b, k) + " reaches past the end of the image, " + std::to_string(sectors) +
           " sectors of 512 bytes";
  };
}

const warning no_signature = [](const std::vector<uint8_t> &b) {
  char text[160];
  snprintf(text, sizeof text,
           "no boot signature at 0x1FE (the bytes there: %02X %02X, not 55 AA): a PC BIOS does "
           "not boot disk 0x80 until 55 AA are written there",
           b[0x1FE], b[0x1FF]);
  return std::string(text);
};

// Bytes first..last of the sector.
struct span {
  size_t first, last;
};
const span boot_code_and_entries_5_to_16 = {0x000, 0x1B7}; // marker at 0x0FC inside
const span entries_5_to_16 = {0x03C, 0x0FB};
const span marker = {0x0FC, 0x0FD};
const span disk_id = {0x1B8, 0x1BB};
const span entries_1_to_4 = {0x1BE, 0x1FD};
const span signature = {0x1FE, 0x1FF};
const span whole = {0x000, 0x1FF};

struct tool_case {
  const char *name;
  int entries;
  const char *command; // on disk.img, run by sh
  std::vector<span> kept;
  std::vector<span> changed; // at least one byte of each differs
  int listed;                // --list's exit status: 0, or 255 for a disk no longer recognised
  std::vector<warning> warnings;
  bool blank_boot_code = false; // bytes 0x000 to 0x03B are 0
};

const std::vector<tool_case> cases = {
    {"untouched 4", 4, "true", {whole}, {}, 0, {}},
    {"untouched 16", 16, "true", {whole}, {}, 0, {}},
    // GPT conversions: a protective entry 1 over the whole disk, entries 2
    // to 4 cleared; the marker and entries 5 to 16 stay.
    {"sgdisk -g",
     16,
     "sgdisk -g disk.img",
     {boot_code_and_entries_5_to_16},
     {disk_id, entries_1_to_4},
     0,
     {gpt(1), inside(5, 1), inside(6, 1)}},
    {"sgdisk -g, 4 entries",
     4,
     "sgdisk -g disk.img",
     {boot_code_and_entries_5_to_16},
     {entries_1_to_4},
     0,
     {gpt(1)}},
    {"sfdisk label: gpt",
     16,
     "echo 'label: gpt' | sfdisk -q disk.img",
     {boot_code_and_entries_5_to_16},
     {entries_1_to_4},
     0,
     {gpt(1), inside(5, 1), inside(6, 1)}},
    {"gdisk w",
     4,
     "printf 'w\\ny\\n' | gdisk disk.img",
     {boot_code_and_entries_5_to_16},
     {entries_1_to_4},
     0,
     {gpt(1)}},
    // A new DOS table: entries 1 to 4 and the disk identifier anew; the
    // marker and the stale entries 5 and 6 stay, now inside partition 2 or
    // over its end.
    {"sfdisk new table",
     16,
     "printf 'label: dos\\n2048,8192,4,*\\n,81920,83\\n' | sfdisk -q disk.img",
     {boot_code_and_entries_5_to_16, signature},
     {disk_id, entries_1_to_4},
     0,
     {inside(5, 2), inside(6, 2)}},
    {"sfdisk new table over entry 5's start",
     16,
     "printf 'label: dos\\n2048,8192,4,*\\n,61440,83\\n' | sfdisk -q disk.img",
     {boot_code_and_entries_5_to_16},
     {entries_1_to_4},
     0,
     {overlap(5, 2)}},
    {"sfdisk --dump written back",
     16,
     "sfdisk --dump disk.img | sfdisk -q disk.img",
     {boot_code_and_entries_5_to_16, disk_id, signature},
     {},
     0,
     {}},
    // fdisk's o makes a new empty DOS table: the whole sector but the
    // signature anew, the marker with it.
    {"fdisk o",
     16,
     "printf 'o\\nw\\n' | fdisk disk.img",
     {signature},
     {entries_5_to_16, marker, disk_id, entries_1_to_4},
     255,
     {}},
    {"fdisk o, then n",
     4,
     "printf 'o\\nn\\np\\n1\\n\\n+40M\\nw\\n' | fdisk disk.img",
     {signature},
     {marker, entries_1_to_4},
     255,
     {}},
    // parted writes its own boot code over 0x000 to 0x1B7 (the marker and
    // entries 5 to 16 with it) and a new disk identifier where the sector's
    // first byte is 0, as on a disk that sfdisk or fdisk partitioned blank;
    // over boot code it changes only the fields it sets.
    {"parted set 2 boot on, blank boot code",
     16,
     "parted -s disk.img set 2 boot on",
     {{0x1CF, 0x1FF}},
     {entries_5_to_16, marker, disk_id},
     255,
     {},
     true},
    {"parted set 2 lba on, blank boot code",
     4,
     "parted -s disk.img set 2 lba on",
     {signature},
     {marker, disk_id},
     255,
     {},
     true},
    {"parted set 2 boot on over boot code",
     16,
     "parted -s disk.img set 2 boot on",
     {{0x000, 0x1BD}, {0x1BF, 0x1CD}, {0x1CF, 0x1FF}},
     {{0x1BE, 0x1BE}, {0x1CE, 0x1CE}},
     0,
     {}},
    // On an image file wipefs -a finds a table of a partition, not of a
    // disk, and erases nothing; with --force the signature alone.
    {"wipefs -a", 16, "wipefs -a disk.img", {whole}, {}, 0, {}},
    {"wipefs -a --force",
     4,
     "wipefs -a --force disk.img",
     {{0x000, 0x1FD}},
     {signature},
     0,
     {no_signature}},
    // A file system over the whole image: ext4 clears the sector, FAT
    // writes its own.
    {"mkfs.ext4",
     16,
     "mkfs.ext4 -q -F disk.img",
     {},
     {entries_5_to_16, marker, entries_1_to_4, signature},
     255,
     {}},
    {"mkfs.fat", 4, "mkfs.fat disk.img", {}, {marker, entries_1_to_4}, 255, {}},
    // An image cut short: its table reaches past it.
    {"truncate -s 16M",
     4,
     "truncate -s 16M disk.img",
     {whole},
     {},
     0,
     {past_end(2, 32768), past_end(3, 32768), past_end(4, 32768)}},
};

class OtherTools : public editor_run {
protected:
  std::string image() const { return dir.path("disk.img"); }

  // The image of `entries` entries, then the tool's command on it.
  bool made_by(int entries, const char *command, bool blank = false) {
    if (!images::write_sparse_image(image(), base(entries, blank), image_size))
      return false;
    const std::string script =
        "cd '" + dir.path("") + "' && PATH=$PATH:/usr/sbin:/sbin && " + command;
    return run_tool({"sh", "-c", script}, tool_output::none).status == 0;
  }

  std::vector<std::string> told(const std::vector<std::string> &warnings) const {
    std::vector<std::string> t;
    for (const std::string &w : warnings)
      t.push_back("zantype: " + image() + ": warning: " + w);
    return t;
  }
};

TEST_F(OtherTools, WhatEachLeavesAndWhatTheListingWarnsOf) {
  for (const char *tool :
       {"sfdisk", "fdisk", "parted", "sgdisk", "gdisk", "wipefs", "mkfs.ext4", "mkfs.fat", "jq"}) {
    ASSERT_EQ(run_tool({"sh", "-c", std::string("PATH=$PATH:/usr/sbin:/sbin command -v ") + tool},
                       tool_output::none)
                  .status,
              0)
        << tool << " is missing: tools/install-deps.sh installs it";
  }
  for (const tool_case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(made_by(c.entries, c.command, c.blank_boot_code)) << c.command;
    const boot_sector made = base(c.entries, c.blank_boot_code);
    const std::vector<uint8_t> before(made.bytes().begin(), made.bytes().end());
    const std::vector<uint8_t> after = images::read_file(image(), images::sector_size);
    ASSERT_EQ(after.size(), images::sector_size);
    for (const span &s : c.kept) {
      size_t i = s.first;
      while (i <= s.last && after[i] == before[i])
        ++i;
      EXPECT_GT(i, s.last) << "offset " << i << " changed";
    }
    for (const span &s : c.changed) {
      bool differs = false;
      for (size_t i = s.first; i <= s.last; ++i)
        differs = differs || after[i] != before[i];
      EXPECT_TRUE(differs) << "bytes " << s.first << " to " << s.last << " kept";
    }

    std::vector<std::string> want;
    for (const warning &w : c.warnings)
      want.push_back(w(after));
    const run_result plain = run_zantype({"--list", image()}, "", dir);
    const run_result json = run_zantype({"--list", "--json", image()}, "", dir);
    EXPECT_EQ(plain.exit_code, c.listed) << plain.err;
    EXPECT_EQ(json.exit_code, c.listed) << json.err;
    if (c.listed != 0) {
      EXPECT_NE(plain.err.find("not a ZAN disk"), std::string::npos) << plain.err;
      continue;
    }
    EXPECT_EQ(lines_of(plain.err), told(want));
    EXPECT_EQ(lines_of(json.err), told(want));
    const std::string json_path = dir.path("listing.json");
    ASSERT_TRUE(
        images::write_file(json_path, std::vector<uint8_t>(json.out.begin(), json.out.end())));
    const tool_result jq =
        run_tool({"jq", "-r", ".disks[0].warnings[]", json_path}, tool_output::out_and_err);
    EXPECT_EQ(jq.status, 0);
    EXPECT_EQ(lines_of(jq.output), want);
  }
}

// --set, --dry-run and the keyed editor at its end say what --list says,
// and go ahead: status 0.
TEST_F(OtherTools, SetDryRunAndTheEditorSayTheSame) {
  for (const std::string name : {"sgdisk -g", "wipefs -a --force"}) {
    const tool_case *c = &*std::find_if(cases.begin(), cases.end(),
                                        [&](const tool_case &t) { return t.name == name; });
    SCOPED_TRACE(c->name);
    const struct {
      const char *name;
      std::vector<std::string> args;
      std::string keys;
    } runs[] = {
        {"--list", {"--list"}, ""},
        {"--dry-run", {"--unit", "D", "--set", "6=w", "--dry-run"}, ""},
        {"--set", {"--unit", "D", "--set", "6=w"}, ""},
        {"keyed", {"--unit", "D"}, "\r"},
    };
    // The sector at 6=w's entry: entry 6 on 16 entries, none on 4 (then 2).
    std::string listed;
    for (const auto &r : runs) {
      SCOPED_TRACE(r.name);
      ASSERT_TRUE(made_by(c->entries, c->command));
      std::vector<std::string> args = r.args;
      if (c->entries == 4) {
        for (std::string &a : args)
          if (a == "6=w")
            a = "2=w";
      }
      args.push_back(image());
      const run_result got = run_zantype(args, r.keys, dir);
      EXPECT_EQ(got.exit_code, 0) << got.err;
      if (listed.empty())
        listed = got.err;
      EXPECT_FALSE(listed.empty());
      EXPECT_EQ(got.err, listed);
    }
  }
}

} // namespace
} // namespace e2e
