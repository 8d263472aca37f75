// Every kind of --json document, and each key that only some documents
// carry, made by a run and checked against the format 1 schema
// (doc/zantype-format-1.schema.json). run_zantype checks the output of every
// other --json run of these tests as well.
#include "e2e_fixture.h"

#include <stdio.h>
#include <sys/stat.h>

#include <fstream>

using images::boot_sector;

namespace e2e {
namespace {

boot_sector four_first() {
  boot_sector s = boot_sector::four_entries();
  s.set(1, {0x80, 0x04, 4096}).set(2, {0x00, 0x50, 2048}).set(3, {0x00, 0x51, 8190});
  return s;
}

// Entries 1 and 3 active: a PC boots from neither, which the listing warns
// of.
boot_sector two_active() {
  boot_sector s = four_first();
  s.set(3, {0x80, 0x51, 8190});
  return s;
}

struct document_case {
  const char *name;
  std::vector<boot_sector> disks; // HD0 and HD1 as image files
  std::vector<std::string> args;  // before the images; "PREFIX": the backups' prefix
  int status = 0;
  // A part of the document that the row is there for: the kind or the key
  // it shows.
  std::string shows;
  bool second_missing = false;       // HD1 is named but there is no such file
  bool hd0_unwritable = false;       // HD0 mode 0444, the run unprivileged
  strace_fault fault = {};           // at the run itself
  bool needs_restore = false;        // --restore's rows
  std::vector<std::string> before{}; // a run before it (its backups), on the same images
};

const std::vector<document_case> cases = {
    {"list_4", {four_first()}, {"--list", "--json", "--unit", "D"}, 0, "\"entries\": 4,"},
    {"list_16", {images::demo_first_disk()}, {"--list", "--json"}, 0, "\"entries\": 16,"},
    {"list_4_16",
     {four_first(), images::demo_first_disk()},
     {"--list", "--json", "--unit", "D"},
     0,
     "\"bios_number\": 129,\n      \"path\""},
    {"list_left_out",
     {four_first()},
     {"--list", "--json", "--unit", "D"},
     0,
     "\"listed\": false",
     true},
    {"list_warnings", {two_active()}, {"--list", "--json"}, 0, "\"warnings\": [\"2 active"},
    {"list_letter_past_z",
     {images::demo_first_disk(), images::demo_first_disk()},
     {"--list", "--json", "--unit", "X"},
     0,
     "\"drive_letter\": null"},
    {"list_sector_size",
     {four_first()},
     {"--list", "--json", "--sector-size", "4096"},
     0,
     "\"sector_size\": 4096"},
    {"set",
     {images::demo_first_disk(), images::demo_second_disk()},
     {"--set", "2=w", "--set", "17=r", "--json", "--unit", "D"},
     0,
     "\"unit_switches\": [{"},
    {"set_unchanged",
     {images::demo_first_disk(), images::demo_second_disk()},
     {"--set", "2=r", "--json"},
     0,
     "\"changed\": false,\n  \"restart\""},
    {"set_zan_move",
     {images::demo_first_disk(), images::demo_second_disk()},
     {"--set", "3=zan", "--demote-to", "w", "--json", "--unit", "D"},
     0,
     "\"restart\": true"},
    {"set_failed_write",
     {images::demo_first_disk(), images::demo_second_disk()},
     {"--set", "2=w", "--json", "--unit", "D"},
     3,
     "\"error\": \"Input/output error\"",
     false,
     false,
     {"fsync", "error=EIO"}},
    {"dry_run",
     {images::demo_first_disk(), images::demo_second_disk()},
     {"--set", "3=zan", "--demote-to", "r", "--set", "17=r", "--dry-run", "--json", "--unit", "D"},
     0,
     "\"bytes\": [{"},
    {"dry_run_unwritable",
     {images::demo_first_disk(), images::demo_second_disk()},
     {"--set", "2=w", "--dry-run", "--json", "--unit", "D"},
     2,
     "\"written\": false, \"error\": \"",
     false,
     true},
    {"restore",
     {images::demo_first_disk(), images::demo_second_disk()},
     {"--restore", "PREFIX", "--json"},
     0,
     "\"restore\": ",
     false,
     false,
     {},
     true,
     {"--set", "2=w", "--backup", "PREFIX"}},
    {"restore_dry_run",
     {images::demo_first_disk(), images::demo_second_disk()},
     {"--restore", "PREFIX", "--dry-run", "--json"},
     0,
     "\"dry_run\": true",
     false,
     false,
     {},
     true,
     {"--set", "2=w", "--backup", "PREFIX"}},
};

// The words with "PREFIX" as `prefix`, then the images.
std::vector<std::string> command(const std::vector<std::string> &words, const std::string &prefix,
                                 const std::vector<std::string> &images) {
  std::vector<std::string> args;
  for (const std::string &w : words)
    args.push_back(w == "PREFIX" ? prefix : w);
  args.insert(args.end(), images.begin(), images.end());
  return args;
}

TEST(JsonSchema, EveryKindOfDocumentFitsTheSchema) {
  scratch_dir dir{"schema"};
  const run_result help = run_zantype({"--help"}, "", dir);
  ASSERT_EQ(help.exit_code, 0);
  const bool restores = help.out.find("--restore") != std::string::npos;
  if (!restores)
    std::printf("--restore is not in zantype --help: its rows are not run\n");
  std::vector<std::string> documents;
  for (const document_case &c : cases) {
    if (c.needs_restore && !restores)
      continue;
    SCOPED_TRACE(c.name);
    const std::string folder = dir.path(c.name);
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    chmod(folder.c_str(), 0777);
    std::vector<std::string> images;
    for (size_t d = 0; d < c.disks.size(); ++d) {
      images.push_back(folder + (d == 0 ? "/hd0.img" : "/hd1.img"));
      ASSERT_TRUE(images::write_image(images.back(), c.disks[d]));
      chmod(images.back().c_str(), 0666);
    }
    if (c.second_missing)
      images.push_back(folder + "/no-such-hd1.img");
    const std::string prefix = folder + "/saved";
    if (!c.before.empty()) {
      const run_result before = run_zantype(command(c.before, prefix, images), "", dir);
      ASSERT_EQ(before.exit_code, 0) << before.err;
    }
    run_options options;
    options.fault = c.fault;
    if (c.hd0_unwritable) {
      chmod(images[0].c_str(), 0444);
      options.unprivileged = true;
    }
    const run_result r = run_zantype(command(c.args, prefix, images), "", dir, options);
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    EXPECT_NE(r.out.find(c.shows), std::string::npos) << "no " << c.shows << " in\n" << r.out;
    documents.push_back(folder + "/document.json");
    std::ofstream(documents.back(), std::ios::binary) << r.out;
  }
  // Each a whole document, every one of them fitting.
  const tool_result checked = validate_documents(documents);
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_EQ(checked.output, std::to_string(documents.size()) + " documents validated\n");
  std::printf("%s", checked.output.c_str());
}

} // namespace
} // namespace e2e
