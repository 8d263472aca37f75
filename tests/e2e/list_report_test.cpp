// zantype --list and --list --json held against the editor's own screen on
// the same images: every partition line carries the bytes of its entry and
// the role, drive letter and size that the editor's listing row shows. The
// JSON document is read with jq.
#include "e2e_fixture.h"
#include "screen_model.h"

#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

using images::boot_sector;
using images::partition;

namespace e2e {
namespace {

std::vector<std::string> words(const std::string &line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  std::string word;
  while (in >> word)
    w.push_back(word);
  return w;
}

// A listing row as the editor's screen shows it.
struct shown_row {
  std::string name = "none"; // ZAN, E.ZAN, R-O, W/R, S.PAR; none for a number-only row
  std::string letter = "-";  // the drive letter, "-" for none
  std::string kbytes;        // none for a number-only row
};

// The listing rows of the editor's screen, by partition number, from row 3
// on. A row is its number, then for a row with a type name an optional A,
// the name, "L:" or "D:...", and the size; one or two rows stand on a line.
std::map<int, shown_row> listing_rows(const std::string &console, int part_count) {
  test::screen_model screen;
  screen.feed(console);
  std::map<int, shown_row> rows;
  for (int r = 3; r <= 2 + std::min(part_count, 16); ++r) {
    const std::vector<std::string> w = words(screen.row(r));
    for (size_t i = 0; i < w.size();) {
      const int n = std::stoi(w[i++]);
      shown_row row;
      if (i < w.size() && w[i] == "A")
        ++i;
      if (i + 2 < w.size() && w[i].find_first_not_of("0123456789") != std::string::npos) {
        row.name = w[i];
        row.letter = w[i + 1].substr(0, 1);
        row.kbytes = w[i + 2];
        i += 3;
      }
      rows[n] = row;
    }
  }
  return rows;
}

// Without a unit driver the editor shows "?" for the unit's partitions; the
// listing shows no letter there.
std::string listed_letter(const shown_row &row) { return row.letter == "?" ? "-" : row.letter; }

std::string role_word(const std::string &name) {
  static const std::map<std::string, std::string> word = {
      {"ZAN", "zan"},        {"E.ZAN", "extended"}, {"R-O", "read_only"},
      {"W/R", "write_read"}, {"S.PAR", "special"},  {"none", "none"}};
  return word.at(name);
}

std::string hex(uint8_t value) {
  char text[16];
  snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The JSON document as lines of words: one per disk, one per partition.
std::string jq_words(const std::string &json_path) {
  const std::string filter =
      "\"format \\(.format)\", (.disks[] | if .listed then \"disk \\(.bios_number) "
      "\\(.entries) \\(.path)\", (.warnings[] | \"warning: \\(.)\"), (.partitions[] | [.number, "
      ".entry, .boot_indicator, .active, "
      ".type, .role, (.drive_letter // \"-\"), .start, .sectors, .kbytes] | map(tostring) | "
      "join(\" \")) else \"left out \\(.bios_number) \\(.path): \\(.reason)\" end)";
  const tool_result jq = run_tool({"jq", "-r", filter, json_path}, tool_output::out_and_err);
  return jq.status == 0 ? jq.output : "jq failed (" + std::to_string(jq.status) + "): " + jq.output;
}

bool jq_found() { return run_tool({"jq", "--version"}, tool_output::none).status == 0; }

boot_sector four_first() {
  boot_sector s = boot_sector::four_entries();
  s.set(1, {0x80, 0x04, 409600}).set(2, {0x00, 0x50, 20480});
  s.set(3, {0x00, 0x51, 8190}).set(4, {0x00, 0x05, 2000001});
  return s;
}

// Active entries on the second disk, a special partition before a unit one.
boot_sector four_second() {
  boot_sector s = boot_sector::four_entries();
  s.set(1, {0x00, 0x96, 3}).set(2, {0x00, 0x50, 99});
  s.set(3, {0x7F, 0x83, 2048}).set(4, {0x80, 0x51, 1000000});
  return s;
}

// Unit partitions enough to run the letters past Z from X on.
boot_sector sixteen_second() {
  boot_sector s = boot_sector::sixteen_entries();
  s.set(1, {0x00, 0x01, 1000}).set(2, {0x80, 0x04, 50000}).set(3, {0x00, 0x51, 7});
  s.set(5, {0x00, 0x50, 300}).set(9, {0x00, 0xFE, 64}).set(12, {0x00, 0x51, 4096});
  s.set(13, {0x00, 0x50, 1}).set(16, {0x00, 0xA0, 123456789});
  return s;
}

const boot_sector unrecognised(0x55, 0xAA);

struct list_case {
  const char *name;
  std::vector<boot_sector> disks; // hd0, and hd1 when there is one
  char unit = 0;                  // --unit, 0 for none
  bool missing_hd1 = false;       // hd1 named, but no such file
  int listed = 1;                 // disks listed; 0: a failed start
  bool missing_hd0 = false;
  const char *reason = "";  // why a named disk is not listed
  bool short_hd0 = false;   // hd0 cut to 300 bytes
  const char *warning = ""; // about disk 0x80, on standard error and in the document
};

const std::string listing_header = "PART  DISK ENT  BOOT  TYPE  ROLE   DRIVE SECTORS      KBYTES";

const char *const no_such_file = "No such file or directory";
const char *const unrecognised_reason =
    "not a ZAN disk: neither 0x55AA nor 0x60AA at offset 0xFC (the bytes there: 55 AA; a standard "
    "MBR has only 0x55AA at 0x1FE)";

// The reason as standard error tells it: for a disk without a marker, with
// the pointer to how an image made for ZAN gets one.
std::string told(const std::string &reason) {
  return reason == unrecognised_reason
             ? reason + "; for an image made for ZAN see EXAMPLES in zantype(8)"
             : reason;
}

// Two or three of entries 1 to 4 active on disk 0x80; active entries beyond
// 4, and on disk 0x81, boot nothing and count for nothing.
boot_sector two_active() {
  boot_sector s = four_first();
  s.set(3, {0x80, 0x51, 8190});
  return s;
}

boot_sector three_active() {
  boot_sector s = images::demo_first_disk();
  s.set(2, {0x80, 0x50, 20480}).set(4, {0x80, 0x05, 2000000}).set(5, {0x80, 0x51, 30000});
  return s;
}

boot_sector second_two_active() {
  boot_sector s = four_second();
  s.set(1, {0x80, 0x96, 3});
  return s;
}

const std::vector<list_case> cases = {
    {"4", {four_first()}, 'D'},
    {"16", {images::demo_first_disk()}},
    {"4_4", {four_first(), four_second()}, 'D', false, 2},
    {"4_16", {four_first(), sixteen_second()}, 0, false, 2},
    {"16_4", {images::demo_first_disk(), images::demo_second_disk()}, 'D', false, 2},
    {"16_4_no_unit", {images::demo_first_disk(), images::demo_second_disk()}, 0, false, 2},
    {"16_16_past_z", {images::demo_first_disk(), sixteen_second()}, 'X', false, 2},
    {"second_absent", {four_first()}, 'D', true, 1, false, no_such_file},
    {"second_unrecognised",
     {images::demo_first_disk(), unrecognised},
     'D',
     false,
     1,
     false,
     unrecognised_reason},
    {"first_unrecognised",
     {unrecognised, four_second()},
     'D',
     false,
     0,
     false,
     unrecognised_reason},
    {"first_absent", {}, 'D', true, 0, true, no_such_file},
    {"first_short",
     {four_first(), four_second()},
     'D',
     false,
     0,
     false,
     "shorter than one sector (512 bytes)",
     true},
    {"two_active",
     {two_active(), four_second()},
     'D',
     false,
     2,
     false,
     "",
     false,
     "2 active entries on disk 0x80 (entries 1 and 3): a PC boots from none of them"
     "; a ZAN move to another of entries 1 to 4 (D in the editor, --set N=zan) leaves that "
     "one the only active one"},
    {"three_active_second_absent",
     {three_active()},
     0,
     true,
     1,
     false,
     no_such_file,
     false,
     "3 active entries on disk 0x80 (entries 1, 2 and 4): a PC boots from none of them"
     "; a ZAN move to another of entries 1 to 4 (D in the editor, --set N=zan) leaves that "
     "one the only active one"},
    {"second_two_active", {four_first(), second_two_active()}, 'D', false, 2},
    // Boot indicators that are neither 0 nor 0x80 are not active entries.
    {"marked_not_active", {four_second(), four_first()}, 'D', false, 2},
};

using ListReport = editor_run;

TEST_F(ListReport, EveryLayoutAsTheEditorListsIt) {
  ASSERT_TRUE(jq_found()) << "jq is missing: tools/install-deps.sh installs it";
  for (const list_case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    if (c.unit != 0)
      args = {"--unit", std::string(1, c.unit)};
    if (!c.missing_hd0) {
      ASSERT_TRUE(images::write_image(hd0(), c.disks[0]));
      if (c.short_hd0) {
        ASSERT_EQ(truncate(hd0().c_str(), 300), 0);
      }
    }
    const std::string hd0_named = c.missing_hd0 ? dir.path("no-such-hd0.img") : hd0();
    args.push_back(hd0_named);
    if (c.missing_hd1) {
      args.push_back(dir.path("no-such-hd1.img"));
    } else if (c.disks.size() > 1) {
      ASSERT_TRUE(images::write_image(hd1(), c.disks[1]));
      args.push_back(hd1());
    }
    std::vector<std::string> list_args = {"--list"};
    list_args.insert(list_args.end(), args.begin(), args.end());
    std::vector<std::string> json_args = {"--list", "--json"};
    json_args.insert(json_args.end(), args.begin(), args.end());

    const run_result editor = run_zantype(args, "\r", dir);
    const run_result plain = run_zantype(list_args, "", dir);
    const run_result json = run_zantype(json_args, "", dir);

    if (c.listed == 0) {
      // The editor's rows 2 and 4 of the failed start, as lines.
      test::screen_model screen;
      screen.feed(editor.out);
      std::string want = screen.row(2) + "\n";
      if (!screen.row(4).empty())
        want += screen.row(4) + "\n";
      ASSERT_EQ(editor.exit_code, 255);
      // After the German text, one English line with the file and why.
      const std::string named = "zantype: " + hd0_named + ": " + told(c.reason) + "\n";
      EXPECT_EQ(editor.err, named);
      for (const run_result *r : {&plain, &json}) {
        EXPECT_EQ(r->exit_code, 255);
        EXPECT_EQ(r->out, "");
        EXPECT_EQ(r->err, want + named);
      }
      continue;
    }

    int part_count = 0;
    for (int d = 0; d < c.listed; ++d)
      part_count += c.disks[d].entries();
    const std::map<int, shown_row> shown = listing_rows(editor.out, part_count);
    std::vector<std::string> want_plain = {listing_header}, want_json = {"format 1"};
    int number = 0;
    for (int d = 0; d < c.listed; ++d) {
      const boot_sector &disk = c.disks[d];
      const std::string path = d == 0 ? hd0() : hd1();
      const int entries = disk.entries();
      want_plain.push_back("disk " + hex(static_cast<uint8_t>(0x80 + d)) + ", " +
                           std::to_string(entries) + " entries: " + path);
      want_json.push_back("disk " + std::to_string(0x80 + d) + " " + std::to_string(entries) + " " +
                          path);
      if (d == 0 && *c.warning != '\0')
        want_json.push_back(std::string("warning: ") + c.warning);
      for (int k = 1; k <= entries; ++k) {
        ++number;
        const partition p = disk.get(k);
        ASSERT_EQ(shown.count(number), 1u) << "partition " << number << " not on the screen";
        const shown_row &row = shown.at(number);
        // A number-only row shows no size; the listing gives it all the same.
        const std::string kbytes = std::to_string(p.sectors / 2);
        if (row.name != "none") {
          EXPECT_EQ(row.kbytes, kbytes) << "partition " << number;
        }
        const std::string n = std::to_string(number), entry = std::to_string(k);
        want_plain.push_back(n + " " + hex(static_cast<uint8_t>(0x80 + d)) + " " + entry + " " +
                             hex(p.boot_indicator) + " " + hex(p.type) + " " + row.name + " " +
                             listed_letter(row) + " " + std::to_string(p.sectors) + " " + kbytes);
        // A letter past Z names no drive: null in the document.
        const std::string letter = listed_letter(row);
        want_json.push_back(
            n + " " + entry + " " + std::to_string(p.boot_indicator) + " " +
            (p.boot_indicator == 0x80 ? "true" : "false") + " " + std::to_string(p.type) + " " +
            role_word(row.name) + " " + (letter >= "A" && letter <= "Z" ? letter : "-") + " " +
            std::to_string(disk.start(k)) + " " + std::to_string(p.sectors) + " " + kbytes);
      }
    }
    // A second disk named but not listed says why, on standard error and in
    // the document.
    std::string left_out;
    if (c.listed < static_cast<int>(c.missing_hd1 ? 2 : c.disks.size())) {
      const std::string path = args.back();
      left_out = "zantype: " + path + ": disk 0x81 left out: " + told(c.reason) + "\n";
      want_json.push_back("left out 129 " + path + ": " + c.reason);
    }
    if (*c.warning != '\0')
      left_out += "zantype: " + hd0() + ": warning: " + c.warning + "\n";

    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_EQ(plain.err, left_out);
    std::vector<std::string> got_plain;
    for (const std::string &line : lines_of(plain.out)) {
      const std::vector<std::string> w = words(line);
      std::string joined;
      // The headers are taken as they stand.
      if (line.compare(0, 5, "disk ") == 0 || line == listing_header) {
        joined = line;
      } else {
        for (const std::string &word : w)
          joined += (joined.empty() ? "" : " ") + word;
      }
      got_plain.push_back(joined);
    }
    EXPECT_EQ(got_plain, want_plain);

    EXPECT_EQ(json.exit_code, 0);
    EXPECT_EQ(json.err, left_out);
    const std::string json_path = dir.path("listing.json");
    std::ofstream(json_path, std::ios::binary) << json.out;
    EXPECT_EQ(lines_of(jq_words(json_path)), want_json);
  }
}

// The columns of the plain listing, one whole line of each kind.
TEST_F(ListReport, PlainLinesAreAligned) {
  ASSERT_TRUE(images::write_image(hd0(), four_first()));
  const run_result r = run_zantype({"--list", "--unit", "D", hd0()}, "", dir);
  EXPECT_EQ(r.out, listing_header + "\ndisk 0x80, 4 entries: " + hd0() +
                       "\n"
                       "   1  0x80   1  0x80  0x04  ZAN    C      409600      204800\n"
                       "   2  0x80   2  0x00  0x50  R-O    D       20480       10240\n"
                       "   3  0x80   3  0x00  0x51  W/R    E        8190        4095\n"
                       "   4  0x80   4  0x00  0x05  E.ZAN  D     2000001     1000000\n");
}

// A path may hold any byte: the plain listing shows no control character,
// and the JSON document stays valid, its path read back as the bytes it
// names (a byte that is no UTF-8 comes back as the character of its value).
TEST_F(ListReport, PathsWithAnyBytes) {
  ASSERT_TRUE(jq_found()) << "jq is missing: tools/install-deps.sh installs it";
  const std::string name = "d\x1b[2J \"q\"\\b\n\xff\xc3\xa4.img";
  const std::string path = dir.path(name);
  ASSERT_TRUE(images::write_image(path, four_first()));

  const run_result plain = run_zantype({"--list", path}, "", dir);
  ASSERT_EQ(plain.exit_code, 0);
  const std::string header = lines_of(plain.out).at(1);
  EXPECT_EQ(header,
            "disk 0x80, 4 entries: " + dir.path("") + "d\\x1b[2J \"q\"\\\\b\\x0a\\xff\xc3\xa4.img");
  for (unsigned char c : plain.out)
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << "byte " << int(c);

  const run_result json = run_zantype({"--list", "--json", path}, "", dir);
  ASSERT_EQ(json.exit_code, 0);
  const std::string json_path = dir.path("listing.json");
  std::ofstream(json_path, std::ios::binary) << json.out;
  const tool_result back = run_tool({"jq", "-j", ".disks[0].path", json_path}, tool_output::out);
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.output, dir.path("") + "d\x1b[2J \"q\"\\b\n\xc3\xbf\xc3\xa4.img");
}

// The listing opens the images only for reading and logs nothing; the
// editor, for contrast, opens them for writing.
TEST_F(ListReport, OnlyReads) {
  write_disks(images::demo_first_disk(), images::demo_second_disk());
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  const uint32_t events = IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY | IN_ATTRIB;
  ASSERT_GE(inotify_add_watch(watch, hd0().c_str(), events), 0);
  ASSERT_GE(inotify_add_watch(watch, hd1().c_str(), events), 0);
  auto seen = [watch]() {
    uint32_t all = 0;
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(watch, buffer, sizeof buffer)) > 0) {
      for (char *at = buffer; at < buffer + n;) {
        const inotify_event *e = reinterpret_cast<const inotify_event *>(at);
        all |= e->mask;
        at += sizeof(inotify_event) + e->len;
      }
    }
    return all;
  };

  for (const char *form : {"--list", "--json"}) {
    SCOPED_TRACE(form);
    std::vector<std::string> args = {"--list", "--unit", "D", hd0(), hd1()};
    if (std::string(form) == "--json")
      args.insert(args.begin(), "--json");
    const run_result r = run_zantype(args, "", dir);
    EXPECT_EQ(r.exit_code, 0);
    const uint32_t got = seen();
    EXPECT_TRUE(got & IN_CLOSE_NOWRITE);
    EXPECT_FALSE(got & (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB)) << std::hex << got;
  }
  const run_result logged = run_zantype({"--list", "--log", log(), hd0()}, "", dir);
  EXPECT_EQ(logged.exit_code, 2);
  struct stat st;
  EXPECT_NE(stat(log().c_str(), &st), 0) << "the refused log was created";

  // The watch sees a write: the editor's change of partition 2.
  const run_result editor = run_zantype({hd0(), hd1()}, "2\rW\r", dir);
  EXPECT_EQ(editor.exit_code, 0);
  EXPECT_TRUE(seen() & IN_CLOSE_WRITE);
  close(watch);
  EXPECT_TRUE(image_is(hd1(), images::demo_second_disk()));
}

// A listing, a report or the help that cannot reach its reader ends with
// status 1, and standard error says why, as other tools say a write error:
// on a full device in each form, and into a closed pipe where SIGPIPE is
// ignored (--set; the others end by it as other tools do).
TEST_F(ListReport, FailedOutputEndsWithOne) {
  run_options full;
  full.output_file = "/dev/full";
  run_options closed;
  closed.closed_output = true;
  const std::string no_space = "zantype: standard output: No space left on device\n";
  const std::string broken_pipe = "zantype: standard output: Broken pipe\n";
  const struct {
    std::vector<std::string> args;
    run_options options;
    std::string err;
    bool writes; // the run changes partition 2 all the same
  } cases[] = {
      {{"--list"}, full, no_space, false},
      {{"--list", "--json"}, full, no_space, false},
      {{"--help"}, full, no_space, false},
      {{"--version"}, full, no_space, false},
      {{"--set", "2=w"}, full, no_space, true},
      {{"--set", "2=w", "--json"}, full, no_space, true},
      {{"--set", "2=w", "--dry-run"}, full, no_space, false},
      {{"--set", "2=w", "--dry-run", "--json"}, full, no_space, false},
      {{"--set", "2=w"}, closed, broken_pipe, true},
      {{"--set", "2=w", "--dry-run", "--json"}, closed, broken_pipe, false},
  };
  for (const auto &c : cases) {
    std::string what;
    for (const std::string &arg : c.args)
      what += arg + " ";
    SCOPED_TRACE(what + (c.options.closed_output ? "into a closed pipe" : "on /dev/full"));
    write_disks(images::demo_first_disk(), images::demo_second_disk());
    std::vector<std::string> args = c.args;
    if (args[0] != "--help" && args[0] != "--version")
      args.insert(args.end(), {"--unit", "D", hd0(), hd1()});
    const run_result r = run_zantype(args, "", dir, c.options);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(image_is(hd0(), images::demo_first_disk()), !c.writes);
  }
}

} // namespace
} // namespace e2e
