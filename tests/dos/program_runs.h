// Runs of the two programs on the same disk images and keys: the hosted
// program directly, the DOS program in DOSBox, headless, or on a PC BIOS
// (the rig of tests/pc, SeaBIOS in QEMU).
#pragma once

#include "scratch_dir.h"

#include "boot_sector_image.h"

#include <ostream>
#include <string>
#include <vector>

namespace dos_runs {

// What a run of either program leaves behind.
struct run_outcome {
  std::string console;                      // the bytes written to the console
  bool status_known = false;                // false: no exit status (restarted, killed)
  int status = -1;                          //
  bool restarted = false;                   // hosted: the log's "restart"; DOSBox: its reboot;
                                            // PC: the BIOS booted again
  std::vector<std::string> events;          // PC only: every line of the rig's events
  std::vector<std::string> writes;          // PC only: "write 0x8N" for every INT 13h write
  bool power_cut = false;                   // PC only: the rig cut the power before a write
  int runner_status = -1;                   // PC only: run-pc.sh's exit status
  std::vector<std::string> units;           // mode switches, "unit <drive> <mode>"
  int probes = -1;                          // DOS only: receive requests the stand-in saw
  std::string booted;                       // PC only: the boot report after the restart
  std::vector<std::vector<uint8_t>> images; // every disk image afterwards, whole
  std::string notes;                        // for a failure message
};

// The disks and keys of one run, and the unit driver's letter (0: none).
struct run_setup {
  std::vector<images::boot_sector> disks; // 0x80, then 0x81 when there is one
  std::string keys;
  char unit_letter = 0;
  bool mount_first_disk = true;  // DOSBox only: false leaves BIOS disk 0x80 out
  bool keys_from_nul = false;    // DOSBox only: standard input is the NUL device
  std::string command_tail = ""; // DOS only: what follows ZANTYPE.COM on its command line
  int fail_writes = 0;           // PC only: 0x80 or 0x81, every write of that disk fails
  int power_cut = 0;             // PC only: the INT 13h write the power is cut before, 0: none
  bool console_keys = false;     // PC only: standard input is the console, its keys come late
  bool pc_boot_code = false;     // the disks carry the PC rig's boot code (for every program)
  std::string pc_program = "";   // PC only: another .COM in place of ZANTYPE.COM
  int pc_timeout = 0;            // PC only: the run's bound in seconds, 0: the runner's own
};

// DOSBox's geometry for the images: 6 cylinders of 16 heads and 63 sectors.
// DOSBox takes an image of 2880 KiB or less for a floppy disk and then has
// no BIOS hard disk on it; 6 cylinders are the fewest above that.
constexpr int image_cylinders = 6;

// The disks of `setup` as DIR/hd0.img, DIR/hd1.img (with the PC rig's boot
// code when the setup asks for it): their paths.
std::vector<std::string> write_disks(const run_setup &setup, const std::string &dir);

run_outcome run_hosted(const run_setup &setup, const std::string &dir);
run_outcome run_in_dosbox(const run_setup &setup, const std::string &dir);
run_outcome run_on_pc(const run_setup &setup, const std::string &dir);

// The rig's boot of disk 0x80 alone, as after a restart, on the images
// `paths` in place: the boot report ("booted 0x80 entry N", ...).
std::string boot_on_pc(const std::vector<std::string> &paths, const std::string &dir);

// The DOS machines the program runs on in these tests.
enum class dos_machine { dosbox, pc };
const char *machine_name(dos_machine m);
inline void PrintTo(dos_machine m, std::ostream *os) { *os << machine_name(m); }

// The dosbox command found on PATH, or empty.
std::string dosbox_command();
// What a test says when that is empty.
constexpr const char *dosbox_missing =
    "dosbox is not installed: tools/install-deps.sh installs it (make test runs it)";

} // namespace dos_runs
