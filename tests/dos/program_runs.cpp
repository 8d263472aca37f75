/*
 * Runs one setup of disks, keys and options in a child process, as the hosted program, in DOSBox
 * or on the PC rig, and reduces each run to a run_outcome that tests can compare. Each run
 * function writes the images and its input files into its own directory, starts the process under
 * a time limit and afterwards collects console, status, unit lines and images from the files left
 * there. The programs work on the image files in place, so these are read back only after the
 * process has ended. Text files that a run never wrote read as empty, which leaves the matching
 * fields empty or unknown.
 */
#include "program_runs.h"

#include "logged_events.h"
#include "waiting.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace dos_runs {
namespace {

// The bound of a DOSBox or hosted run, and the rig's own bound of a run
// (run-pc.sh --timeout); the rig's runner gets the time to make the
// machine's floppy and read the results besides, so that its own report of
// a run cut off is seen.
constexpr int run_time_limit_seconds = 60;
constexpr int rig_set_up_seconds = 30;

// A file that cannot be opened gives an empty string, the same as an empty file. The collecting
// code relies on this for results that a killed or restarted run did not write.
std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool write_text(const std::string &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so a write that fails only then still turns the result false.
  out.close();
  return static_cast<bool>(out);
}

// The sector, then zeros (a sparse file) up to the size DOSBox needs.
void write_disk(const std::string &path, const images::boot_sector &sector) {
  if (!images::write_sparse_image(path, sector, images::image_size_for_cylinders(image_cylinders)))
    throw std::runtime_error("cannot write " + path + ": " + strerror(errno));
}

// Reads whole images and not just the first sector, so that a write to a wrong place also shows in
// a comparison.
std::vector<std::vector<uint8_t>> read_disks(const std::vector<std::string> &paths) {
  std::vector<std::vector<uint8_t>> disks;
  for (const std::string &p : paths)
    disks.push_back(images::read_file(p, images::whole_file));
  return disks;
}

// A process ended by a signal or by the time limit has exited false and status -1; pid is set in
// these cases too.
struct process_result {
  bool exited = false;
  int status = -1;
  pid_t pid = -1; // the process id its log lines carry
};

// Runs `args` with standard input and output from and to files, standard
// error to `err_path`, the environment extended by `env`; killed after
// `seconds`.
process_result run_process(const std::vector<std::string> &args, const std::string &in_path,
                           const std::string &out_path, const std::string &err_path,
                           const std::vector<std::string> &env = {},
                           int seconds = run_time_limit_seconds) {
  const pid_t pid = fork();
  if (pid < 0)
    throw std::runtime_error(std::string("fork: ") + strerror(errno));
  // The child must leave through execvp or _exit: returning would let a second copy of the test
  // program run on. _exit also keeps output buffers inherited from the parent from being written
  // twice. The parent sees 126 for a file that did not open and 127 for a program that did not
  // start as ordinary exit statuses.
  if (pid == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0)
      _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // putenv keeps the pointer instead of copying the text, so the strings must live until execvp;
    // env outlasts that.
    for (const std::string &e : env)
      putenv(const_cast<char *>(e.c_str()));
    std::vector<char *> argv;
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int wait_status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs, so the condition holds only once
  // the child is reaped. After a time-out, the second waitpid collects the killed child, which
  // would otherwise remain a zombie.
  if (!waiting::until([&] { return waitpid(pid, &wait_status, WNOHANG) == pid; }, seconds)) {
    kill(pid, SIGKILL);
    waitpid(pid, &wait_status, 0);
    return {false, -1, pid};
  }
  if (!WIFEXITED(wait_status))
    return {false, -1, pid};
  return {true, WEXITSTATUS(wait_status), pid};
}

// Strips the CR that DOS programs put before the line feed, so lines from DOS and from the host
// compare equal. An empty prefix matches every line.
std::vector<std::string> lines_starting(const std::string &text, const std::string &prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.compare(0, prefix.size(), prefix) == 0)
      lines.push_back(line);
  }
  return lines;
}

// The batch file of a DOSBox run: the unit driver's stand-in, the program,
// its exit status turned into a file (DOS has no other way to hand it out),
// and the stand-in's record.
std::string batch_file(const run_setup &setup) {
  std::string b = "@ECHO OFF\r\n";
  if (setup.unit_letter != 0)
    b += std::string("UNITDBL ") + setup.unit_letter + " > INSTALL.TXT\r\n";
  b += "ZANTYPE.COM" + setup.command_tail +
       (setup.keys_from_nul ? " < NUL > OUT.TXT\r\n" : " < KEYS.TXT > OUT.TXT\r\n");
  // IF ERRORLEVEL n holds for n and everything above, so the tests must run from high to low.
  // Status 2 fails those for 255, 4 and 3 and jumps at 2; status 7 is caught by the test for 4 and
  // recorded as "other".
  b += "IF ERRORLEVEL 255 GOTO S255\r\n"
       "IF ERRORLEVEL 4 GOTO SOTHER\r\n"
       "IF ERRORLEVEL 3 GOTO S3\r\n"
       "IF ERRORLEVEL 2 GOTO S2\r\n"
       "IF ERRORLEVEL 1 GOTO S1\r\n"
       "ECHO 0> STATUS.TXT\r\n"
       "GOTO DONE\r\n"
       ":S255\r\n"
       "ECHO 255> STATUS.TXT\r\n"
       "GOTO DONE\r\n"
       ":S3\r\n"
       "ECHO 3> STATUS.TXT\r\n"
       "GOTO DONE\r\n"
       ":S2\r\n"
       "ECHO 2> STATUS.TXT\r\n"
       "GOTO DONE\r\n"
       ":S1\r\n"
       "ECHO 1> STATUS.TXT\r\n"
       "GOTO DONE\r\n"
       ":SOTHER\r\n"
       "ECHO other> STATUS.TXT\r\n"
       ":DONE\r\n";
  // Reached only when ZANTYPE.COM returns to the batch file. After a restart there is no
  // RECORD.TXT, and the outcome has no units.
  if (setup.unit_letter != 0)
    b += "UNITDBL > RECORD.TXT\r\n";
  return b;
}

// An empty source counts as a failure, because read_text cannot tell it from a missing one.
void copy_file(const std::string &from, const std::string &to) {
  const std::string bytes = read_text(from);
  if (bytes.empty() || !write_text(to, bytes))
    throw std::runtime_error("cannot copy " + from + " to " + to);
}

std::vector<std::string> lines_of(const std::string &path) {
  return lines_starting(read_text(path), "");
}

// run-pc.sh on the images in place; `extra` goes before the images.
process_result run_pc_runner(const std::vector<std::string> &extra,
                             const std::vector<std::string> &paths, const std::string &dir,
                             const std::string &program = ZANTYPE_COM,
                             int seconds = run_time_limit_seconds) {
  // Options come first and images last, in disk order. Standard input is /dev/null because the
  // keys reach the script as a file named in `extra`.
  std::vector<std::string> args = {"bash",  PC_RUNNER, "--build", ZANTYPE_BUILD_DIR,
                                   "--com", program,   "--out",   dir + "/out"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), paths.begin(), paths.end());
  return run_process(args, "/dev/null", dir + "/run-pc.out", dir + "/run-pc.err", {},
                     seconds + rig_set_up_seconds);
}

} // namespace

std::vector<std::string> write_disks(const run_setup &setup, const std::string &dir) {
  // Makes only the last part of the path, so the parent must exist. The run functions have already
  // created the directory, and the failure of this second mkdir does no harm.
  mkdir(dir.c_str(), 0755);
  std::vector<std::string> paths;
  for (size_t i = 0; i < setup.disks.size(); ++i) {
    paths.push_back(dir + "/hd" + std::to_string(i) + ".img");
    write_disk(paths.back(), setup.disks[i]);
  }
  // The script works on finished image files, so it runs after the loop. Its failure throws here,
  // with its error output, before a run can start on incomplete disks.
  if (setup.pc_boot_code) {
    std::vector<std::string> args = {"bash", PC_DISK_MAKER, "--build", ZANTYPE_BUILD_DIR};
    args.insert(args.end(), paths.begin(), paths.end());
    const process_result made =
        run_process(args, "/dev/null", dir + "/make-pc-disk.out", dir + "/make-pc-disk.err");
    if (!made.exited || made.status != 0)
      throw std::runtime_error("make-pc-disk.sh failed: " + read_text(dir + "/make-pc-disk.err"));
  }
  return paths;
}

const char *machine_name(dos_machine m) { return m == dos_machine::pc ? "pc" : "dosbox"; }

// Returns the first executable match in PATH order, or an empty string if there is none or PATH is
// unset. Empty PATH entries are skipped.
std::string dosbox_command() {
  const char *path = getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string d;
  while (std::getline(dirs, d, ':')) {
    const std::string candidate = d + "/dosbox";
    if (!d.empty() && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

run_outcome run_hosted(const run_setup &setup, const std::string &dir) {
  mkdir(dir.c_str(), 0755);
  const std::vector<std::string> disks = write_disks(setup, dir);
  const std::string log = dir + "/events.log";
  write_text(log, "");
  write_text(dir + "/keys", setup.keys);
  std::vector<std::string> args = {ZANTYPE_BINARY};
  if (setup.unit_letter != 0)
    args.insert(args.end(), {"--unit", std::string(1, setup.unit_letter)});
  args.insert(args.end(), {"--log", log});
  args.insert(args.end(), disks.begin(), disks.end());

  const process_result p = run_process(args, dir + "/keys", dir + "/out", dir + "/err");
  run_outcome o;
  o.console = read_text(dir + "/out");
  o.status_known = p.exited;
  // A restart shows here only as a log line. The process still exits by itself, so status_known
  // can be true together with restarted, which a DOS run does not give.
  o.status = p.status;
  // The log's events, each line's time and process id checked.
  const std::string events = logs::events_in(read_text(log), {p.pid});
  o.restarted = !lines_starting(events, "restart").empty();
  o.units = lines_starting(events, "unit ");
  o.images = read_disks(disks);
  o.notes = "hosted log:\n" + events + "hosted stderr:\n" + read_text(dir + "/err");
  return o;
}

run_outcome run_in_dosbox(const run_setup &setup, const std::string &dir) {
  // This directory becomes drive C, so the files the batch file writes can be read from the host
  // afterwards.
  const std::string drive_c = dir + "/c";
  mkdir(dir.c_str(), 0755);
  mkdir(drive_c.c_str(), 0755);
  const std::vector<std::string> disks = write_disks(setup, dir);
  copy_file(ZANTYPE_COM, drive_c + "/ZANTYPE.COM");
  copy_file(UNIT_DOUBLE_COM, drive_c + "/UNITDBL.COM");
  write_text(drive_c + "/KEYS.TXT", setup.keys);
  write_text(drive_c + "/RUN.BAT", batch_file(setup));
  // As fast as the host allows; nothing in the program depends on timing.
  write_text(dir + "/dosbox.conf", "[cpu]\ncycles=max\n");

  // Bytes per sector, sectors per track, heads and cylinders: one cylinder is 512 * 63 * 16 =
  // 516096 bytes. The cylinder count must be the one write_disk sizes the images with.
  const std::string geometry = "-size 512,63,16," + std::to_string(image_cylinders);
  std::vector<std::string> args = {dosbox_command(), "-conf", dir + "/dosbox.conf", "-c",
                                   "mount c " + drive_c};
  // Without the first disk the loop starts at 1, so the second image still gets number 3 and
  // remains disk 0x81.
  for (size_t i = setup.mount_first_disk ? 0 : 1; i < disks.size(); ++i) {
    // BIOS disk 0x80 is DOSBox's drive number 2, 0x81 number 3.
    args.insert(args.end(), {"-c", "imgmount " + std::to_string(2 + i) + " " + disks[i] + " " +
                                       geometry + " -t hdd -fs none"});
  }
  // CALL: a batch file started without it would never come back to "exit".
  args.insert(args.end(), {"-c", "c:", "-c", "CALL RUN.BAT", "-c", "exit"});

  // The dummy drivers let DOSBox run without a display or sound device, and HOME in the run's
  // directory keeps a user's own settings out.
  const process_result p =
      run_process(args, "/dev/null", dir + "/dosbox.out", dir + "/dosbox.err",
                  {"HOME=" + dir, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
  run_outcome o;
  o.console = read_text(drive_c + "/OUT.TXT");
  const std::string dosbox_out = read_text(dir + "/dosbox.out");
  o.restarted = dosbox_out.find("Reboot requested") != std::string::npos;
  // DOSBox's own exit status says nothing about the program's, so that comes from STATUS.TXT. The
  // file is missing after a restart or a kill; then, as with "other", the status remains unknown.
  const std::string status = read_text(drive_c + "/STATUS.TXT");
  if (!status.empty() && status.find("other") == std::string::npos) {
    o.status_known = true;
    o.status = atoi(status.c_str());
  }
  const std::string record = read_text(drive_c + "/RECORD.TXT");
  o.units = lines_starting(record, "unit ");
  const std::vector<std::string> probes = lines_starting(record, "probes ");
  // The 7 skips "probes ", so "probes 3" gives 3. Without exactly one such line, probes keeps its
  // default.
  if (probes.size() == 1)
    o.probes = atoi(probes[0].c_str() + 7);
  o.images = read_disks(disks);
  o.notes = "dosbox exit " + std::to_string(p.status) + (p.exited ? "" : " (killed)") +
            ", STATUS.TXT '" + status + "', INSTALL.TXT '" + read_text(drive_c + "/INSTALL.TXT") +
            "'\ndosbox output:\n" + dosbox_out;
  return o;
}

run_outcome run_on_pc(const run_setup &setup, const std::string &dir) {
  // Throws instead of running with a disk the setup wants absent, which would give a result for
  // another scenario.
  if (!setup.mount_first_disk)
    throw std::runtime_error("the PC rig always has a disk 0x80");
  mkdir(dir.c_str(), 0755);
  const std::vector<std::string> disks = write_disks(setup, dir);
  run_outcome o;
  std::vector<std::string> extra;
  // keys_from_nul takes precedence: setup.keys and console_keys are then not looked at.
  if (setup.keys_from_nul) {
    extra.insert(extra.end(), {"--keys", "/dev/null"});
  } else {
    write_text(dir + "/keys", setup.keys);
    extra.insert(extra.end(), {setup.console_keys ? "--console-keys" : "--keys", dir + "/keys"});
  }
  if (setup.unit_letter != 0)
    extra.insert(extra.end(), {"--unit", std::string(1, setup.unit_letter)});
  if (!setup.command_tail.empty())
    extra.insert(extra.end(), {"--tail", setup.command_tail});
  if (setup.fail_writes != 0)
    extra.insert(extra.end(), {"--fail-writes", setup.fail_writes == 0x80 ? "0x80" : "0x81"});
  if (setup.power_cut != 0)
    extra.insert(extra.end(), {"--power-cut", std::to_string(setup.power_cut)});
  // The same bound goes to the script and, with the set-up time added, to run_process. With 60
  // seconds for the run, the script itself is killed only after 90, so the rig's bound runs out
  // first.
  const int bound = setup.pc_timeout != 0 ? setup.pc_timeout : run_time_limit_seconds;
  extra.insert(extra.end(), {"--timeout", std::to_string(bound)});
  const process_result p = run_pc_runner(
      extra, disks, dir, setup.pc_program.empty() ? ZANTYPE_COM : setup.pc_program, bound);
  // This is the script's own exit status; the status of the program under test is read from
  // out/status below.
  o.runner_status = p.exited ? p.status : -1;

  o.console = read_text(dir + "/out/console");
  o.events = lines_of(dir + "/out/events");
  const std::vector<std::string> status = lines_of(dir + "/out/status");
  o.restarted = status.size() == 1 && status[0] == "restart";
  o.power_cut = status.size() == 1 && status[0] == "power-cut";
  // atoi would turn a word such as "restart" into 0 and so into a success, hence only a single
  // line made up of digits is taken as a status.
  if (status.size() == 1 && !status[0].empty() &&
      status[0].find_first_not_of("0123456789") == std::string::npos) {
    o.status_known = true;
    o.status = atoi(status[0].c_str());
  }
  o.units = lines_starting(read_text(dir + "/out/events"), "unit ");
  o.writes = lines_starting(read_text(dir + "/out/events"), "write ");
  o.probes = static_cast<int>(lines_of(dir + "/out/probes").size());
  // What the BIOS booted: every line after the restart.
  bool after_restart = false;
  // The flag is set after the line has been handled, so the restart line itself is left out: the
  // events a, restart, b, c give "b" and "c" on two lines.
  for (const std::string &line : o.events) {
    if (after_restart)
      o.booted += (o.booted.empty() ? "" : "\n") + line;
    after_restart |= line == "restart";
  }
  o.images = read_disks(disks);
  o.notes = "run-pc.sh exit " + std::to_string(p.status) + (p.exited ? "" : " (killed)") +
            ", status '" + read_text(dir + "/out/status") + "'\nevents:\n" +
            read_text(dir + "/out/events") + "run-pc.sh stderr:\n" + read_text(dir + "/run-pc.err");
  return o;
}

// Starts the rig on existing images with no keys or unit driver of a setup, and joins the events
// into one text without a final line feed. Restart lines are dropped, so the report can be
// compared with the booted text of run_on_pc. No events give an empty string.
std::string boot_on_pc(const std::vector<std::string> &paths, const std::string &dir) {
  mkdir(dir.c_str(), 0755);
  run_pc_runner({"--boot"}, paths, dir);
  std::string report;
  for (const std::string &line : lines_of(dir + "/out/events")) {
    if (line != "restart")
      report += (report.empty() ? "" : "\n") + line;
  }
  return report;
}

} // namespace dos_runs
