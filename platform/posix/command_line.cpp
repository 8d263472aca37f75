#include "platform/posix/command_line.h"

#include <getopt.h>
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
    "  --json         with --list: the listing as one JSON document\n"
    "  -V, --version  print the version and end\n"
    "  -h, --help     print this help and end\n"
    "zantype " ZANTYPE_VERSION " -- all of it in the manual page zantype(1): man zantype\n";

const char version_text[] = "zantype " ZANTYPE_VERSION "\n";

const char help_hint_text[] = "Try 'zantype --help' for more information.\n";

namespace {

// Whether the argument at which getopt_long found an option spells it in
// full: "--name", "--name=VALUE" or a lone short "-h" or "-V". getopt_long would
// also take unambiguous abbreviations and clusters of short options; the
// command line keeps to the spelled-out forms.
bool spelled_out(const char *arg, const option &o) {
  if (arg[0] == '-' && arg[1] == o.val && arg[2] == '\0')
    return true;
  if (arg[0] != '-' || arg[1] != '-')
    return false;
  const size_t length = strlen(o.name);
  return strncmp(arg + 2, o.name, length) == 0 &&
         (arg[2 + length] == '\0' || (arg[2 + length] == '=' && o.has_arg != no_argument));
}

const option options[] = {
    {"unit", required_argument, nullptr, 'u'},
    {"log", required_argument, nullptr, 'l'},
    {"list", no_argument, nullptr, 'L'},
    {"json", no_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const option *option_for(int val) {
  for (const option *o = options; o->name != nullptr; ++o)
    if (o->val == val)
      return o;
  return nullptr;
}

const char *take_unit(const char *value, command_line &out) {
  char letter = value[0];
  if (letter >= 'a' && letter <= 'z')
    letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z' || value[1] != '\0')
    return "--unit takes one drive letter, A to Z";
  out.unit_letter = letter;
  return nullptr;
}

const char *take_disk(const char *arg, command_line &out) {
  if (out.hd0 == nullptr)
    out.hd0 = arg;
  else if (out.hd1 == nullptr)
    out.hd1 = arg;
  else
    return "at most two disks, HD0 and HD1";
  return nullptr;
}

} // namespace

const char *parse_command_line(int argc, const char *const *argv, command_line &out) {
  out = command_line{};
  // "+": getopt_long stops at the first operand instead of reordering argv,
  // so the loop takes each operand itself and goes on after it; ":" reports
  // a missing value apart from an unknown option. No messages of its own.
  char *const *args = const_cast<char *const *>(argv);
  opterr = 0;
  optind = 0; // a fresh scan, also when parsing again
  bool unit_seen = false;
  for (;;) {
    const int at = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, args, "+:hV", options, nullptr);
    if (c == -1) {
      if (optind >= argc)
        break;
      if (optind == at + 1 && strcmp(argv[at], "--") == 0) {
        // Everything after "--" is a disk.
        for (; optind < argc; ++optind)
          if (const char *wrong = take_disk(argv[optind], out))
            return wrong;
        break;
      }
      if (const char *wrong = take_disk(argv[optind++], out))
        return wrong;
      continue;
    }
    if (c == ':')
      return optopt == 'u' ? "--unit needs a drive letter" : "--log needs a file name";
    const option *o = option_for(c);
    if (o == nullptr || !spelled_out(argv[at], *o)) {
      out.unrecognized = argv[at];
      return "unrecognized option";
    }
    switch (c) {
    case 'h':
      out.help = true;
      break;
    case 'V':
      out.version = true;
      break;
    case 'L':
      out.list = true;
      break;
    case 'j':
      out.json = true;
      break;
    case 'u':
      if (unit_seen)
        return "--unit given twice";
      unit_seen = true;
      if (const char *wrong = take_unit(optarg, out))
        return wrong;
      break;
    case 'l':
      if (optarg[0] == '\0')
        return "--log needs a file name";
      if (out.log_path != nullptr)
        return "--log given twice";
      out.log_path = optarg;
      break;
    }
  }
  if (out.hd0 == nullptr && !out.help && !out.version)
    return "HD0 is missing";
  if (out.json && !out.list)
    return "--json goes with --list";
  // A listing only reads: there is nothing to log.
  if (out.list && out.log_path != nullptr)
    return "--log does not go with --list";
  return nullptr;
}
