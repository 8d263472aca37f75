/*
 * Runs parse_command_line on argument lists built in place and checks both of its results: the
 * returned text, null when the line is accepted, and the fields of the command_line it fills. The
 * parse helper puts a program name in front, so the lists hold only what a user would type after
 * it. Accepted lines are checked field by field, mostly on one command_line used again and again,
 * which also shows that a new parse clears what the last one left. Refused lines sit in a table of
 * arguments and exact messages, each parsed into a fresh command_line.
 */
#include "platform/posix/text/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The list comes by value, so inserting the program name leaves the caller's list as it was and
// the table rows can be printed and parsed from the same vector. The array ends with the last
// argument: there is no null pointer after it, so the parser has to go by the count. The vector is
// gone on return, but the strings are literals and can still be compared through out.
const char *parse(std::vector<const char *> args, command_line &out) {
  args.insert(args.begin(), "zantype");
  return parse_command_line(static_cast<int>(args.size()), args.data(), out);
}

TEST(CommandLine, WellFormed) {
  // One object for every parse in this test. Expectations of null, 0 or false after a run that set
  // the field therefore check the clearing, not just the initial value.
  command_line c;
  ASSERT_EQ(parse({"--unit", "D", "--log", "ev.log", "a.img", "b.img"}, c), nullptr);
  EXPECT_EQ(c.unit_letter, 'D');
  EXPECT_STREQ(c.log_path, "ev.log");
  EXPECT_STREQ(c.hd0, "a.img");
  EXPECT_STREQ(c.hd1, "b.img");

  // An option may follow the disk, its value may be joined with =, and a small letter comes out as
  // a capital. hd1 and log_path were set by the parse before, so null here means they were
  // cleared.
  ASSERT_EQ(parse({"a.img", "--unit=e"}, c), nullptr);
  EXPECT_EQ(c.unit_letter, 'E');
  EXPECT_EQ(c.hd1, nullptr);
  EXPECT_EQ(c.log_path, nullptr);

  // After -- nothing is an option any more: --unit becomes the name of the first disk and needs no
  // drive letter. The E of the last parse is gone from unit_letter.
  ASSERT_EQ(parse({"--", "--unit"}, c), nullptr);
  EXPECT_STREQ(c.hd0, "--unit");
  EXPECT_EQ(c.unit_letter, 0);
  EXPECT_FALSE(c.list);

  // --json stands before the --list it depends on, so whether the options go together can only be
  // judged once all arguments are read.
  ASSERT_EQ(parse({"--json", "a.img", "--list", "--unit", "d"}, c), nullptr);
  EXPECT_TRUE(c.list);
  EXPECT_TRUE(c.json);
  EXPECT_EQ(c.unit_letter, 'D');
  ASSERT_EQ(parse({"--list", "a.img"}, c), nullptr);
  EXPECT_FALSE(c.json);
  EXPECT_EQ(c.backup_prefix, nullptr);

  ASSERT_EQ(parse({"--backup", "saved", "a.img", "b.img"}, c), nullptr);
  EXPECT_STREQ(c.backup_prefix, "saved");
  EXPECT_STREQ(c.hd0, "a.img");
  // A listing accepts --backup, although it refuses --log and --lock-wait; the table in the Wrong
  // test has those two.
  ASSERT_EQ(parse({"--list", "--backup=saved", "a.img"}, c), nullptr);
  EXPECT_STREQ(c.backup_prefix, "saved");

  // --restore with the options that go with it: a prefix, or a folder's
  // backup file.
  ASSERT_EQ(parse({"--restore", "saved", "--dry-run", "--json", "--log", "ev.log", "--lock-wait",
                   "1", "a.img", "b.img"},
                  c),
            nullptr);
  EXPECT_STREQ(c.restore_from, "saved");
  EXPECT_TRUE(c.dry_run && c.json);
  EXPECT_STREQ(c.hd1, "b.img");
  // Only a trailing slash makes the argument a folder, which is refused; a path with a folder in
  // front of the file name is taken unchanged.
  ASSERT_EQ(parse({"--restore=dir/zantype-0x80-20270103T154210Z.bin", "a.img"}, c), nullptr);
  EXPECT_STREQ(c.restore_from, "dir/zantype-0x80-20270103T154210Z.bin");

  // Seconds, with up to three decimals.
  const struct {
    const char *given;
    uint32_t ms;
  } waits[] = {{"0", 0},     {"5", 5000},  {"0.5", 500},      {"1.25", 1250},
               {"2.", 2000}, {"0.001", 1}, {"3600", 3600000}, {"3600.000", 3600000}};
  // Without --lock-wait the wait is 5000 ms. It is checked before the loop, whose runs give the
  // option each time.
  ASSERT_EQ(parse({"a.img"}, c), nullptr);
  EXPECT_EQ(c.lock_wait_ms, 5000u);
  // The digits after the point count by their place: 0.5 is 500 ms, not 5, and 1.25 is 1000 + 250.
  // A point with nothing after it is accepted, and 3600 itself is still within the range.
  for (const auto &w : waits) {
    ASSERT_EQ(parse({"--lock-wait", w.given, "a.img"}, c), nullptr) << w.given;
    EXPECT_EQ(c.lock_wait_ms, w.ms) << w.given;
  }
  // A given 0 must stay 0 and not be taken for a missing option, which would yield 5000.
  ASSERT_EQ(parse({"--set", "5=r", "--lock-wait=0", "a.img"}, c), nullptr);
  EXPECT_EQ(c.lock_wait_ms, 0u);

  // The logical sector of the image files, with every run.
  EXPECT_EQ(c.sector_size, 0);
  const struct {
    std::vector<const char *> args;
    int bytes;
  } sector_sizes[] = {
      {{"--sector-size", "512", "a.img"}, 512},
      {{"--sector-size=1024", "--list", "a.img"}, 1024},
      {{"--set", "2=w", "--sector-size", "2048", "a.img", "b.img"}, 2048},
      {{"a.img", "--sector-size", "4096"}, 4096},
  };
  for (const auto &size : sector_sizes) {
    ASSERT_EQ(parse(size.args, c), nullptr) << size.bytes;
    EXPECT_EQ(c.sector_size, size.bytes);
  }

  // Asking for the version is complete without a disk, where other lines without one get "HD0 is
  // missing".
  for (const char *version : {"--version", "-V"}) {
    ASSERT_EQ(parse({version}, c), nullptr) << version;
    EXPECT_TRUE(c.version);
  }
}

// The argument that is no option is kept for the message.
TEST(CommandLine, UnrecognizedOptionIsNamed) {
  // Near misses of real options: a shortened name, a doubled short letter, and a value for an
  // option that takes none. With =1 attached, the whole argument is expected back, not just the
  // name before the sign.
  for (const char *bad : {"--bogus", "--bogus=1", "--vers", "-x", "-VV", "--version=1"}) {
    command_line c;
    EXPECT_NE(parse({bad, "a.img"}, c), nullptr) << bad;
    EXPECT_STREQ(c.unrecognized, bad);
  }
}

// --set in the order given, any case, long and short role words; the
// number as typed.
TEST(CommandLine, Changes) {
  command_line c;
  // In --set=17=w the first = ends the option's name and the second divides number from role. 02
  // is read as partition 2, and --demote-to is allowed because that same change makes partition 2
  // the zan one.
  ASSERT_EQ(parse({"--set", "5=Read-Only", "--set=17=w", "--set", "02=D", "--demote-to", "W",
                   "--dry-run", "--json", "a.img", "b.img"},
                  c),
            nullptr);
  // Fatal if wrong, because the lines below index the first three changes.
  ASSERT_EQ(c.change_count, 3);
  EXPECT_EQ(c.changes[0].part, 5);
  EXPECT_EQ(c.changes[0].role, partition_role::read_only);
  EXPECT_STREQ(c.changes[0].arg, "5=Read-Only");
  EXPECT_EQ(c.changes[1].part, 17);
  EXPECT_EQ(c.changes[1].role, partition_role::write_read);
  EXPECT_EQ(c.changes[2].part, 2);
  EXPECT_EQ(c.changes[2].role, partition_role::zan);
  EXPECT_TRUE(c.demote_given);
  EXPECT_EQ(c.demote_to, partition_role::write_read);
  EXPECT_TRUE(c.dry_run);
  EXPECT_TRUE(c.json);
  EXPECT_STREQ(c.hd1, "b.img");

  // The new change lands in changes[0] again instead of following the three from before, and
  // dry_run falls back to false.
  ASSERT_EQ(parse({"--set", "0=zan", "--demote-to=read-only", "a.img"}, c), nullptr);
  EXPECT_EQ(c.changes[0].part, 0); // the dialogue says there is no partition 0
  EXPECT_EQ(c.demote_to, partition_role::read_only);
  EXPECT_FALSE(c.dry_run);

  std::vector<const char *> many;
  // The loop includes max_changes itself, so it adds one --set more than fits: 65 with a limit of
  // 64. All name partition 5, so the limit counts options and not different partitions. The
  // expected text spells the number out and has to change along with max_changes.
  for (int i = 0; i <= command_line::max_changes; ++i) {
    many.push_back("--set");
    many.push_back("5=r");
  }
  many.push_back("a.img");
  EXPECT_STREQ(parse(many, c), "at most 64 changes with --set");
}

// Each wrong command line with what is said about it; for a --set argument
// that is not N=ROLE, the message follows the argument.
TEST(CommandLine, Wrong) {
  // Rows with only two members leave wrong_change null, which the loop checks too: such a message
  // must come without an argument.
  struct wrong_case {
    std::vector<const char *> args;
    const char *problem;
    const char *wrong_change = nullptr;
  };
  // An option that needs a value takes the next argument whatever it looks like: in --log a.img
  // the disk name becomes the log file and HD0 is missing, and -1 after --lock-wait is judged as a
  // number. The 20-digit partition number is above the largest 64-bit value, so reading it must
  // not wrap round to a valid one. 0.0005 is refused for its fourth decimal, although it lies
  // between 0 and 3600.
  const std::vector<wrong_case> wrong = {
      {{}, "HD0 is missing"},
      {{"--unit", "D"}, "HD0 is missing"},
      {{"a.img", "--unit"}, "--unit needs a drive letter"},
      {{"--unit", "1", "a.img"}, "--unit takes one drive letter, A to Z"},
      {{"--unit", "DE", "a.img"}, "--unit takes one drive letter, A to Z"},
      {{"--unit", "", "a.img"}, "--unit takes one drive letter, A to Z"},
      {{"--unit", "D", "--unit", "E", "a.img"}, "--unit given twice"},
      {{"--log", "a.img"}, "HD0 is missing"},
      {{"--log=", "a.img"}, "--log needs a file name"},
      {{"--units", "D", "a.img"}, "unrecognized option"},
      {{"--uni", "D", "a.img"}, "unrecognized option"}, // no abbreviations
      {{"-hh", "a.img"}, "unrecognized option"},
      {{"--help=x", "a.img"}, "unrecognized option"},
      {{"-x", "a.img"}, "unrecognized option"},
      {{"a.img", "b.img", "c.img"}, "at most two disks, HD0 and HD1"},
      {{"--json", "a.img"}, "--json goes with --list, --set or --restore"},
      {{"--list", "--log", "ev.log", "a.img"}, "--log does not go with --list"},
      {{"--list"}, "HD0 is missing"},
      {{"--set", "5", "a.img"}, "not N=ROLE: the role is missing", "5"},
      {{"--set", "5=", "a.img"}, "not N=ROLE: the role is missing", "5="},
      {{"--set", "=r", "a.img"}, "not N=ROLE: N is a partition number", "=r"},
      {{"--set", "x=r", "a.img"}, "not N=ROLE: N is a partition number", "x=r"},
      {{"--set", "5x=r", "a.img"}, "not N=ROLE: N is a partition number", "5x=r"},
      {{"--set", "-5=r", "a.img"}, "not N=ROLE: N is a partition number", "-5=r"},
      {{"--set", "5=x", "a.img"}, "ROLE is zan, read-only or write-read (d, r, w)", "5=x"},
      {{"--set", "5=readonly", "a.img"},
       "ROLE is zan, read-only or write-read (d, r, w)",
       "5=readonly"},
      {{"--set", "5=r=r", "a.img"}, "ROLE is zan, read-only or write-read (d, r, w)", "5=r=r"},
      {{"--set", "32768=r", "a.img"}, "no partition has that number", "32768=r"},
      {{"--set", "99999999999999999999=r", "a.img"},
       "no partition has that number",
       "99999999999999999999=r"},
      {{"--set=", "a.img"}, "--set needs N=ROLE"},
      {{"--set", "5=r", "--list", "a.img"}, "--set does not go with --list"},
      {{"--set", "2=zan", "--demote-to", "zan", "a.img"},
       "--demote-to takes read-only or write-read (r, w)"},
      {{"--set", "2=zan", "--demote-to", "r", "--demote-to", "w", "a.img"},
       "--demote-to given twice"},
      {{"--demote-to", "r", "a.img"}, "--demote-to goes with --set N=zan"},
      // Without a ZAN move the dialogue never asks what the old one becomes.
      {{"--set", "5=r", "--demote-to", "w", "a.img"}, "--demote-to goes with --set N=zan"},
      {{"--dry-run", "a.img"}, "--dry-run goes with --set or --restore"},
      {{"--dry-run", "--list", "a.img"}, "--dry-run goes with --set or --restore"},
      {{"--set", "5=r"}, "HD0 is missing"},
      {{"a.img", "--set"}, "--set needs N=ROLE"},
      {{"--dry", "--set", "5=r", "a.img"}, "unrecognized option"}, // no abbreviations
      {{"--backup", "a.img"}, "HD0 is missing"},
      {{"--backup=", "a.img"}, "--backup needs a prefix"},
      {{"--backup", "p", "--backup", "q", "a.img"}, "--backup given twice"},
      {{"a.img", "--lock-wait"}, "--lock-wait needs a number of seconds"},
      {{"--lock-wait", "", "a.img"}, "--lock-wait takes seconds, 0 to 3600 (such as 5 or 0.5)"},
      {{"--lock-wait", "-1", "a.img"}, "--lock-wait takes seconds, 0 to 3600 (such as 5 or 0.5)"},
      {{"--lock-wait", ".5", "a.img"}, "--lock-wait takes seconds, 0 to 3600 (such as 5 or 0.5)"},
      {{"--lock-wait", "0.0005", "a.img"},
       "--lock-wait takes seconds, 0 to 3600 (such as 5 or 0.5)"},
      {{"--lock-wait", "3600.001", "a.img"},
       "--lock-wait takes seconds, 0 to 3600 (such as 5 or 0.5)"},
      {{"--lock-wait", "99999999999", "a.img"},
       "--lock-wait takes seconds, 0 to 3600 (such as 5 or 0.5)"},
      {{"--lock-wait", "5s", "a.img"}, "--lock-wait takes seconds, 0 to 3600 (such as 5 or 0.5)"},
      {{"--lock-wait", "1", "--lock-wait", "2", "a.img"}, "--lock-wait given twice"},
      // A listing takes no lock.
      {{"--list", "--lock-wait", "1", "a.img"}, "--lock-wait does not go with --list"},
      {{"a.img", "--sector-size"}, "--sector-size needs a number of bytes"},
      {{"--sector-size", "", "a.img"}, "--sector-size takes 512, 1024, 2048 or 4096 (bytes)"},
      {{"--sector-size", "256", "a.img"}, "--sector-size takes 512, 1024, 2048 or 4096 (bytes)"},
      {{"--sector-size", "8192", "a.img"}, "--sector-size takes 512, 1024, 2048 or 4096 (bytes)"},
      {{"--sector-size", "0512", "a.img"}, "--sector-size takes 512, 1024, 2048 or 4096 (bytes)"},
      {{"--sector-size", "4k", "a.img"}, "--sector-size takes 512, 1024, 2048 or 4096 (bytes)"},
      {{"--sector-size", "+512", "a.img"}, "--sector-size takes 512, 1024, 2048 or 4096 (bytes)"},
      {{"--sector-size", "512", "--sector-size", "512", "a.img"}, "--sector-size given twice"},
      {{"--sector", "512", "a.img"}, "unrecognized option"}, // no abbreviations
      {{"--restore", "p", "--set", "5=r", "a.img"}, "--restore does not go with --set"},
      {{"--list", "--restore", "p", "a.img"}, "--restore does not go with --list"},
      {{"--restore", "p", "--unit", "D", "a.img"}, "--unit does not go with --restore"},
      {{"--restore", "p", "--backup", "q", "a.img"}, "--backup does not go with --restore"},
      {{"--restore", "p", "--sector-size", "512", "a.img"},
       "--sector-size does not go with --restore"},
      {{"--restore", "p", "--demote-to", "r", "a.img"}, "--demote-to does not go with --restore"},
      {{"--restore", "backups/", "a.img"},
       "--restore takes PREFIX or a backup's file, not a folder (DIR/zantype-0x80-TIME.bin)"},
      {{"--restore=", "a.img"}, "--restore needs a prefix or a backup's file"},
      {{"a.img", "--restore"}, "--restore needs a prefix or a backup's file"},
      {{"--restore", "p", "--restore", "q", "a.img"}, "--restore given twice"},
      {{"--restore", "p"}, "HD0 is missing"},
      {{"--rest", "p", "a.img"}, "unrecognized option"}, // no abbreviations
  };
  for (const wrong_case &w : wrong) {
    // Fresh for each row, so a wrong_change found below was set by this row and not by an earlier
    // one.
    command_line c;
    std::string shown;
    for (const char *a : w.args)
      shown += std::string(a) + " ";
    // Many rows share a message and all fail at the same statements; the joined arguments tell
    // which row it was.
    SCOPED_TRACE(shown);
    const char *problem = parse(w.args, c);
    // A row that is accepted by mistake ends the whole test here, so the rows after it are not
    // tried.
    ASSERT_NE(problem, nullptr);
    EXPECT_STREQ(problem, w.problem);
    if (w.wrong_change == nullptr) {
      EXPECT_EQ(c.wrong_change, nullptr);
    } else {
      EXPECT_STREQ(c.wrong_change, w.wrong_change);
    }
  }
}

} // namespace
