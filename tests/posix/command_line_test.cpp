#include "platform/posix/command_line/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char *parse(std::vector<const char *> args, command_line &out) {
  args.insert(args.begin(), "zantype");
  return parse_command_line(static_cast<int>(args.size()), args.data(), out);
}

TEST(CommandLine, WellFormed) {
  command_line c;
  ASSERT_EQ(parse({"--unit", "D", "--log", "ev.log", "a.img", "b.img"}, c), nullptr);
  EXPECT_EQ(c.unit_letter, 'D');
  EXPECT_STREQ(c.log_path, "ev.log");
  EXPECT_STREQ(c.hd0, "a.img");
  EXPECT_STREQ(c.hd1, "b.img");

  ASSERT_EQ(parse({"a.img", "--unit=e"}, c), nullptr);
  EXPECT_EQ(c.unit_letter, 'E');
  EXPECT_EQ(c.hd1, nullptr);
  EXPECT_EQ(c.log_path, nullptr);

  ASSERT_EQ(parse({"--", "--unit"}, c), nullptr);
  EXPECT_STREQ(c.hd0, "--unit");
  EXPECT_EQ(c.unit_letter, 0);
  EXPECT_FALSE(c.list);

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
  ASSERT_EQ(parse({"--list", "--backup=saved", "a.img"}, c), nullptr);
  EXPECT_STREQ(c.backup_prefix, "saved");

  for (const char *version : {"--version", "-V"}) {
    ASSERT_EQ(parse({version}, c), nullptr) << version;
    EXPECT_TRUE(c.version);
  }
}

// The argument that is no option is kept for the message.
TEST(CommandLine, UnrecognizedOptionIsNamed) {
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
  ASSERT_EQ(parse({"--set", "5=Read-Only", "--set=17=w", "--set", "02=D", "--demote-to", "W",
                   "--dry-run", "--json", "a.img", "b.img"},
                  c),
            nullptr);
  ASSERT_EQ(c.change_count, 3);
  EXPECT_EQ(c.changes[0].part, 5);
  EXPECT_EQ(c.changes[0].role, set_role::read_only);
  EXPECT_STREQ(c.changes[0].arg, "5=Read-Only");
  EXPECT_EQ(c.changes[1].part, 17);
  EXPECT_EQ(c.changes[1].role, set_role::write_read);
  EXPECT_EQ(c.changes[2].part, 2);
  EXPECT_EQ(c.changes[2].role, set_role::zan);
  EXPECT_TRUE(c.demote_given);
  EXPECT_EQ(c.demote_to, set_role::write_read);
  EXPECT_TRUE(c.dry_run);
  EXPECT_TRUE(c.json);
  EXPECT_STREQ(c.hd1, "b.img");

  ASSERT_EQ(parse({"--set", "0=zan", "--demote-to=read-only", "a.img"}, c), nullptr);
  EXPECT_EQ(c.changes[0].part, 0); // the dialogue says there is no partition 0
  EXPECT_EQ(c.demote_to, set_role::read_only);
  EXPECT_FALSE(c.dry_run);

  std::vector<const char *> many;
  for (int i = 0; i <= command_line::max_changes; ++i) {
    many.push_back("--set");
    many.push_back("5=r");
  }
  many.push_back("a.img");
  EXPECT_STREQ(parse(many, c), "at most 64 changes with --set");
}

TEST(CommandLine, Wrong) {
  const std::vector<std::vector<const char *>> wrong = {
      {},
      {"--unit", "D"},
      {"a.img", "--unit"},
      {"--unit", "1", "a.img"},
      {"--unit", "DE", "a.img"},
      {"--unit", "", "a.img"},
      {"--unit", "D", "--unit", "E", "a.img"},
      {"--log", "a.img"},
      {"--log=", "a.img"},
      {"--units", "D", "a.img"},
      {"--uni", "D", "a.img"}, // no abbreviations
      {"-hh", "a.img"},
      {"--help=x", "a.img"},
      {"-x", "a.img"},
      {"a.img", "b.img", "c.img"},
      {"--json", "a.img"},
      {"--list", "--log", "ev.log", "a.img"},
      {"--list"},
      {"--set", "5", "a.img"},
      {"--set", "=r", "a.img"},
      {"--set", "5=", "a.img"},
      {"--set", "5=x", "a.img"},
      {"--set", "5=readonly", "a.img"},
      {"--set", "-5=r", "a.img"},
      {"--set", "32768=r", "a.img"},
      {"--set", "5=r", "--list", "a.img"},
      {"--set", "2=zan", "--demote-to", "zan", "a.img"},
      {"--set", "2=zan", "--demote-to", "r", "--demote-to", "w", "a.img"},
      {"--demote-to", "r", "a.img"},
      {"--dry-run", "a.img"},
      {"--dry-run", "--list", "a.img"},
      {"--set", "5=r"},
      {"a.img", "--set"},
      {"--dry", "--set", "5=r", "a.img"}, // no abbreviations
      {"--backup", "a.img"},
      {"--backup=", "a.img"},
      {"--backup", "p", "--backup", "q", "a.img"},
  };
  for (const auto &args : wrong) {
    command_line c;
    std::string shown;
    for (const char *a : args)
      shown += std::string(a) + " ";
    EXPECT_NE(parse(args, c), nullptr) << shown;
  }
}

} // namespace
