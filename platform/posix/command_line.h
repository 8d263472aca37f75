// zantype [--unit LETTER] [--log FILE] HD0 [HD1]
// zantype --list [--json] [--unit LETTER] HD0 [HD1]
// zantype --help | --version
#pragma once

struct command_line {
  char unit_letter = 0; // 'A'..'Z', or 0 without --unit
  const char *log_path = nullptr;
  const char *hd0 = nullptr;
  const char *hd1 = nullptr;
  bool help = false;
  bool version = false; // --version, -V
  bool list = false;    // --list: print the partitions and end
  bool json = false;    // --json: the listing as one JSON document
  // The argument that names no option, when that is what is wrong.
  const char *unrecognized = nullptr;
};

// Returns nullptr when the arguments (argv[1] on) are well formed, otherwise
// what is wrong with them.
const char *parse_command_line(int argc, const char *const *argv, command_line &out);

// --help's text; --version's line; the hint after a wrong command line.
extern const char usage_text[];
extern const char version_text[];
extern const char help_hint_text[];
