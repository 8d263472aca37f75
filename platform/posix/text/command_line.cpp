#include "platform/posix/text/command_line.h"

#include "platform/posix/text/role_words.h"

#include <getopt.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>

const char usage_text[] =
    "usage: zantype [--unit LETTER] [--log FILE] [--backup PREFIX]\n"
    "               [--lock-wait SECONDS] [--sector-size BYTES] HD0 [HD1]\n"
    "       zantype --list [--json] [--unit LETTER] [--sector-size BYTES] HD0 [HD1]\n"
    "       zantype --set N=ROLE [--set N=ROLE ...] [--demote-to ROLE] [--dry-run]\n"
    "               [--json] [--unit LETTER] [--log FILE] [--backup PREFIX]\n"
    "               [--lock-wait SECONDS] [--sector-size BYTES] HD0 [HD1]\n"
    "       zantype --restore PREFIX [--dry-run] [--json] [--log FILE]\n"
    "               [--lock-wait SECONDS] HD0 [HD1]\n"
    "  HD0, HD1       disk images or block devices serving as BIOS hard disks 0x80\n"
    "                 and 0x81; only their first 512 bytes are read or written\n"
    "  --unit LETTER  a unit driver answers at drive LETTER (A to Z)\n"
    "  --log FILE     append a line to FILE for every unit mode switch, sector\n"
    "                 write and restart: the time in UTC, the process id, the\n"
    "                 event\n"
    "  --backup PREFIX  save each disk's sector 0 as read at the start, before\n"
    "                 anything is shown or written, to PREFIX-0x80.bin or\n"
    "                 PREFIX-0x81.bin (new files); a PREFIX ending in a slash,\n"
    "                 DIR/, names them by disk and time in UTC in that folder:\n"
    "                 DIR/zantype-0x80-20270103T154210Z.bin, with -PID added\n"
    "                 when another run of the same second has that name\n"
    "  --lock-wait SECONDS\n"
    "                 wait up to SECONDS (default 5; 0: not at all) for an image\n"
    "                 that another program has locked\n"
    "  --sector-size BYTES\n"
    "                 the logical sector of the image files, 512 (default), 1024,\n"
    "                 2048 or 4096: the entries' sector counts count it; a block\n"
    "                 device has its own, and one that differs is refused\n"
    "  --list         print the partitions of both disks once and end; the images\n"
    "                 are only read\n"
    "  --json         with --list, --set or --restore: the listing, the changes or\n"
    "                 the restore as one JSON document\n"
    "  --set N=ROLE   make partition N a zan, read-only or write-read partition\n"
    "                 (d, r, w for short), as typed in the editor; repeatable\n"
    "  --demote-to ROLE\n"
    "                 with --set N=zan: what the old ZAN partition becomes,\n"
    "                 read-only or write-read\n"
    "  --restore PREFIX\n"
    "                 put the backups PREFIX-0x80.bin and PREFIX-0x81.bin of\n"
    "                 --backup back on HD0 and HD1; or, for DIR/, name disk 0x80's\n"
    "                 file (DIR/zantype-0x80-TIME.bin): disk 0x81's is the same\n"
    "                 name with 0x81; only boot indicators and types may differ\n"
    "  --dry-run      with --set or --restore: write nothing, print the bytes that\n"
    "                 would change\n"
    "  -V, --version  print the version and end\n"
    "  -h, --help     print this help and end\n"
    "zantype " ZANTYPE_VERSION " -- all of it in the manual page zantype(8): man zantype\n";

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

const char *take_unit(const char *value, command_line &out) {
  // A --unit taken before set a letter: a wrong one ended the parse.
  if (out.unit_letter != 0)
    return "--unit given twice";
  char letter = value[0];
  if (letter >= 'a' && letter <= 'z')
    letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z' || value[1] != '\0')
    return "--unit takes one drive letter, A to Z";
  out.unit_letter = letter;
  return nullptr;
}

const char *take_change(const char *value, command_line &out) {
  if (value[0] == '\0')
    return "--set needs N=ROLE";
  if (out.change_count == command_line::max_changes)
    return "at most 64 changes with --set";
  // From here on the message is about this argument.
  out.wrong_change = value;
  set_change &c = out.changes[out.change_count];
  c.arg = value;
  int32_t part = 0;
  const char *p = value;
  for (; *p >= '0' && *p <= '9'; ++p) {
    part = part * 10 + (*p - '0');
    if (part > 32767)
      return "no partition has that number";
  }
  if (p == value || (*p != '=' && *p != '\0'))
    return "not N=ROLE: N is a partition number";
  if (*p == '\0' || p[1] == '\0')
    return "not N=ROLE: the role is missing";
  if (!role_from_word(p + 1, c.role))
    return "ROLE is zan, read-only or write-read (d, r, w)";
  c.part = static_cast<int16_t>(part);
  ++out.change_count;
  out.wrong_change = nullptr;
  return nullptr;
}

// Whether one of the changes makes a partition the ZAN partition: the only
// thing --demote-to answers.
bool moves_zan(const command_line &out) {
  for (int i = 0; i < out.change_count; ++i)
    if (out.changes[i].role == partition_role::zan)
      return true;
  return false;
}

const char *take_demotion(const char *value, command_line &out) {
  if (out.demote_given)
    return "--demote-to given twice";
  if (!role_from_word(value, out.demote_to) || out.demote_to == partition_role::zan)
    return "--demote-to takes read-only or write-read (r, w)";
  out.demote_given = true;
  return nullptr;
}

// Whole seconds with up to three decimals, at most an hour: "5", "0.5".
const char *take_lock_wait(const char *value, command_line &out) {
  const char *const wrong = "--lock-wait takes seconds, 0 to 3600 (such as 5 or 0.5)";
  if (out.lock_wait_given)
    return "--lock-wait given twice";
  uint32_t ms = 0;
  const char *p = value;
  for (; *p >= '0' && *p <= '9'; ++p) {
    ms = ms * 10 + static_cast<uint32_t>(*p - '0');
    if (ms > 3600)
      return wrong;
  }
  if (p == value)
    return wrong;
  ms *= 1000;
  if (*p == '.') {
    uint32_t scale = 100;
    for (++p; *p >= '0' && *p <= '9' && scale > 0; ++p, scale /= 10)
      ms += static_cast<uint32_t>(*p - '0') * scale;
  }
  if (*p != '\0' || ms > 3600 * 1000)
    return wrong;
  out.lock_wait_ms = ms;
  out.lock_wait_given = true;
  return nullptr;
}

// The four logical sector sizes a disk image can have here, spelled as
// they are taken: no leading zeros, no sign, no unit.
const char *take_sector_size(const char *value, command_line &out) {
  if (out.sector_size != 0)
    return "--sector-size given twice";
  static const struct {
    const char *spelled;
    int bytes;
  } sizes[] = {{"512", 512}, {"1024", 1024}, {"2048", 2048}, {"4096", 4096}};
  for (const auto &size : sizes) {
    if (strcmp(value, size.spelled) == 0) {
      out.sector_size = size.bytes;
      return nullptr;
    }
  }
  return "--sector-size takes 512, 1024, 2048 or 4096 (bytes)";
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

// A path given at most once and never empty: the problem, or nullptr.
const char *take_path_once(const char *value, const char *&field, const char *empty,
                           const char *twice) {
  if (value[0] == '\0')
    return empty;
  if (field != nullptr)
    return twice;
  field = value;
  return nullptr;
}

const char *take_log(const char *value, command_line &out) {
  return take_path_once(value, out.log_path, "--log needs a file name", "--log given twice");
}

const char *take_backup(const char *value, command_line &out) {
  return take_path_once(value, out.backup_prefix, "--backup needs a prefix",
                        "--backup given twice");
}

// A folder is no backup: which of its runs' files is meant is for the
// caller to say.
const char *take_restore(const char *value, command_line &out) {
  if (value[0] != '\0' && value[strlen(value) - 1] == '/')
    return "--restore takes PREFIX or a backup's file, not a folder (DIR/zantype-0x80-TIME.bin)";
  return take_path_once(value, out.restore_from, "--restore needs a prefix or a backup's file",
                        "--restore given twice");
}

// Each option: its getopt_long entry, what is wrong when its value is
// missing, and how it is taken into the command line: an option without a
// value sets its flag; one with a value goes through its step, which
// returns what is wrong with the value, or nullptr.
const struct option_step {
  option spelling;
  const char *missing;
  const char *(*take)(const char *value, command_line &out);
  bool command_line::*flag;
} steps[] = {
    {{"unit", required_argument, nullptr, 'u'}, "--unit needs a drive letter", take_unit, nullptr},
    {{"log", required_argument, nullptr, 'l'}, "--log needs a file name", take_log, nullptr},
    {{"list", no_argument, nullptr, 'L'}, nullptr, nullptr, &command_line::list},
    {{"json", no_argument, nullptr, 'j'}, nullptr, nullptr, &command_line::json},
    {{"help", no_argument, nullptr, 'h'}, nullptr, nullptr, &command_line::help},
    {{"set", required_argument, nullptr, 's'}, "--set needs N=ROLE", take_change, nullptr},
    {{"demote-to", required_argument, nullptr, 'd'},
     "--demote-to needs a role",
     take_demotion,
     nullptr},
    {{"dry-run", no_argument, nullptr, 'n'}, nullptr, nullptr, &command_line::dry_run},
    {{"version", no_argument, nullptr, 'V'}, nullptr, nullptr, &command_line::version},
    {{"backup", required_argument, nullptr, 'b'}, "--backup needs a prefix", take_backup, nullptr},
    {{"restore", required_argument, nullptr, 'r'},
     "--restore needs a prefix or a backup's file",
     take_restore,
     nullptr},
    {{"lock-wait", required_argument, nullptr, 'w'},
     "--lock-wait needs a number of seconds",
     take_lock_wait,
     nullptr},
    {{"sector-size", required_argument, nullptr, 'z'},
     "--sector-size needs a number of bytes",
     take_sector_size,
     nullptr},
};
constexpr int step_count = sizeof steps / sizeof steps[0];

const option_step *step_for(int val) {
  for (const option_step &step : steps)
    if (step.spelling.val == val)
      return &step;
  return nullptr;
}

// --restore puts sectors back as they were: it changes no role, sends
// nothing to a unit driver, makes no backup of its own and reads only the
// 512 bytes of each backup, whatever the sector size. Only --dry-run,
// --json, --log and --lock-wait go with it.
const char *restore_problem(const command_line &out) {
  if (out.restore_from == nullptr)
    return nullptr;
  if (out.list)
    return "--restore does not go with --list";
  if (out.change_count > 0)
    return "--restore does not go with --set";
  if (out.demote_given)
    return "--demote-to does not go with --restore";
  if (out.unit_letter != 0)
    return "--unit does not go with --restore";
  if (out.backup_prefix != nullptr)
    return "--backup does not go with --restore";
  if (out.sector_size != 0)
    return "--sector-size does not go with --restore";
  return nullptr;
}

// What is wrong with options that are each well formed but do not go
// together, or with what is missing; nullptr when nothing is.
const char *combination_problem(const command_line &out) {
  if (out.hd0 == nullptr && !out.help && !out.version)
    return "HD0 is missing";
  if (const char *problem = restore_problem(out))
    return problem;
  if (out.json && !out.list && out.change_count == 0 && out.restore_from == nullptr)
    return "--json goes with --list, --set or --restore";
  if (out.list && out.change_count > 0)
    return "--set does not go with --list";
  if (out.dry_run && out.change_count == 0 && out.restore_from == nullptr)
    return "--dry-run goes with --set or --restore";
  if (out.demote_given && !moves_zan(out))
    return "--demote-to goes with --set N=zan";
  // A listing only reads: there is nothing to log.
  if (out.list && out.log_path != nullptr)
    return "--log does not go with --list";
  // Nor does it lock the images.
  if (out.list && out.lock_wait_given)
    return "--lock-wait does not go with --list";
  return nullptr;
}

} // namespace

const char *parse_command_line(int argc, const char *const *argv, command_line &out) {
  out = command_line{};
  option options[step_count + 1] = {};
  for (int i = 0; i < step_count; ++i)
    options[i] = steps[i].spelling;
  // "+": getopt_long stops at the first operand instead of reordering argv,
  // so the loop takes each operand itself and goes on after it; ":" reports
  // a missing value apart from an unknown option. No messages of its own.
  char *const *args = const_cast<char *const *>(argv);
  opterr = 0;
  optind = 0; // a fresh scan, also when parsing again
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
      return step_for(optopt)->missing;
    const option_step *step = step_for(c);
    if (step == nullptr || !spelled_out(argv[at], step->spelling)) {
      out.unrecognized = argv[at];
      return "unrecognized option";
    }
    if (step->flag != nullptr)
      out.*step->flag = true;
    else if (const char *wrong = step->take(optarg, out))
      return wrong;
  }
  return combination_problem(out);
}
