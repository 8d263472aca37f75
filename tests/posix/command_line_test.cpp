#include "platform/posix/command_line.h"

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
