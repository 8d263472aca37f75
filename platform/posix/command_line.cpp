#include "platform/posix/command_line.h"

#include <string.h>

const char usage_text[] =
    "usage: zantype [--unit LETTER] [--log FILE] HD0 [HD1]\n"
    "       zantype --list [--json] [--unit LETTER] HD0 [HD1]\n"
    "  HD0, HD1       disk images or block devices serving as BIOS hard disks 0x80\n"
    "                 and 0x81; only their first 512 bytes are read or written\n"
    "  --unit LETTER  a unit driver answers at drive LETTER (A to Z)\n"
    "  --log FILE     append a line to FILE for every unit mode switch, sector\n"
    "                 write and restart\n"
    "  --list         print the partitions of both disks once and end; the images\n"
    "                 are only read\n"
    "  --json         with --list: the listing as one JSON document\n";

namespace {

// "--name VALUE" or "--name=VALUE"; advances i past what it took.
const char *option_value(const char *name, int argc, const char *const *argv, int &i,
                         bool &matched) {
  const char *arg = argv[i];
  const size_t length = strlen(name);
  matched = false;
  if (strncmp(arg, name, length) != 0)
    return nullptr;
  if (arg[length] == '=') {
    matched = true;
    return arg + length + 1;
  }
  if (arg[length] != '\0')
    return nullptr;
  matched = true;
  if (i + 1 >= argc)
    return nullptr;
  return argv[++i];
}

} // namespace

const char *parse_command_line(int argc, const char *const *argv, command_line &out) {
  out = command_line{};
  bool options_ended = false;
  bool unit_seen = false;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (!options_ended && arg[0] == '-' && arg[1] != '\0') {
      if (strcmp(arg, "--") == 0) {
        options_ended = true;
        continue;
      }
      if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
        out.help = true;
        continue;
      }
      if (strcmp(arg, "--list") == 0) {
        out.list = true;
        continue;
      }
      if (strcmp(arg, "--json") == 0) {
        out.json = true;
        continue;
      }
      bool matched;
      const char *value = option_value("--unit", argc, argv, i, matched);
      if (matched) {
        if (value == nullptr)
          return "--unit needs a drive letter";
        if (unit_seen)
          return "--unit given twice";
        unit_seen = true;
        char letter = value[0];
        if (letter >= 'a' && letter <= 'z')
          letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z' || value[1] != '\0')
          return "--unit takes one drive letter, A to Z";
        out.unit_letter = letter;
        continue;
      }
      value = option_value("--log", argc, argv, i, matched);
      if (matched) {
        if (value == nullptr || value[0] == '\0')
          return "--log needs a file name";
        if (out.log_path != nullptr)
          return "--log given twice";
        out.log_path = value;
        continue;
      }
      return "unknown option";
    }
    if (out.hd0 == nullptr)
      out.hd0 = arg;
    else if (out.hd1 == nullptr)
      out.hd1 = arg;
    else
      return "at most two disks, HD0 and HD1";
  }
  if (out.hd0 == nullptr && !out.help)
    return "HD0 is missing";
  if (out.json && !out.list)
    return "--json goes with --list";
  // A listing only reads: there is nothing to log.
  if (out.list && out.log_path != nullptr)
    return "--log does not go with --list";
  return nullptr;
}
