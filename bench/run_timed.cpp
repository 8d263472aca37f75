// run_timed RUNS INPUT [--fresh FROM TO]... [--alternate WORD OTHER] COMMAND
// [ARG...] [:: INPUT ...]...:
// runs each COMMAND RUNS times (after one run to warm the caches), each with
// standard input from its INPUT and standard output and error on /dev/null,
// and prints one line per command:
//   MEDIAN_WALL_US MEDIAN_CPU_US MEDIAN_PAGE_FAULTS FAILED_RUNS FASTEST_WALL_US
//   MEAN_WALL_US
// (the fastest run: on a busy machine the median wall time of a run this
// short holds waits for a CPU; the fastest is the nearest to the run alone)
// --fresh FROM TO copies file FROM over TO before every run of the command,
// outside the time measured: a command that changes a disk image finds the
// same image each time; the copy is left as a copy leaves it, its pages
// not yet written to the disk (the run's fsync writes them).
// --alternate WORD OTHER: every other run (measured or not) has OTHER in
// place of the argument WORD, so that a command that changes a disk in
// place (2=w, then 2=r) changes it each time, with no other program's write
// between two runs.
// Each measured run directly follows an unmeasured run of the same command.
// The wall time runs from just before fork to the end of wait4, so it holds
// the whole start of the process: exec, dynamic loading, the program's work
// and exit. The CPU time is user and system time together (their sum is
// exact; the split between them is sampled), so a program that sleeps is
// measured by its work. The page faults (minor and major) count from the
// fork on: those of the exec'd program, and the few of the forked copy of
// this tool before its exec, the same for every command.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

struct run_result {
  long long wall_us;
  long long cpu_us;
  long faults;
  bool failed;
};

struct fresh_copy {
  const char *from, *to;
};

void copy_file(const fresh_copy &c) {
  const int in = open(c.from, O_RDONLY);
  const int out = open(c.to, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  char buffer[65536];
  ssize_t got;
  bool ok = in >= 0 && out >= 0;
  while (ok && (got = read(in, buffer, sizeof buffer)) > 0)
    ok = write(out, buffer, static_cast<size_t>(got)) == got;
  if (in >= 0)
    close(in);
  if (out >= 0)
    close(out);
  if (!ok) {
    fprintf(stderr, "run_timed: cannot copy %s to %s\n", c.from, c.to);
    exit(1);
  }
}

long long median(std::vector<long long> v) {
  std::sort(v.begin(), v.end());
  const size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

long long now_us() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

run_result run_once(const char *input, char **command) {
  const long long start = now_us();
  const pid_t pid = fork();
  if (pid < 0) {
    perror("run_timed: fork");
    exit(1);
  }
  if (pid == 0) {
    const int in = open(input, O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
      _exit(126);
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      perror("run_timed: wait4");
      exit(1);
    }
  }
  const long long end = now_us();
  const bool failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  const long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL +
                        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  return {end - start, cpu, usage.ru_minflt + usage.ru_majflt, failed};
}

struct measured {
  const char *input;
  std::vector<fresh_copy> fresh;
  char **command;
  int alternated; // the argument that alternates, or -1
  const char *word, *other;
  bool flipped;
  std::vector<long long> walls, cpus, faults;
  int failed;
};

// The command of the next run: WORD in the first, OTHER in the second,
// and so on.
char **next_command(measured &m) {
  if (m.alternated >= 0) {
    m.command[m.alternated] = const_cast<char *>(m.flipped ? m.other : m.word);
    m.flipped = !m.flipped;
  }
  return m.command;
}

long long mean(const std::vector<long long> &v) {
  long long total = 0;
  for (const long long x : v)
    total += x;
  return v.empty() ? 0 : total / static_cast<long long>(v.size());
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 4 || atoi(argv[1]) < 1) {
    fputs("usage: run_timed RUNS INPUT [--fresh FROM TO]... COMMAND [ARG...] [:: INPUT ...]...\n",
          stderr);
    return 2;
  }
  const int runs = atoi(argv[1]);
  std::vector<measured> commands;
  for (int i = 2; i < argc;) {
    int end = i;
    while (end < argc && strcmp(argv[end], "::") != 0)
      ++end;
    measured m{argv[i], {}, nullptr, -1, nullptr, nullptr, false, {}, {}, {}, 0};
    int at = i + 1;
    while (at + 2 < end && strcmp(argv[at], "--fresh") == 0) {
      m.fresh.push_back({argv[at + 1], argv[at + 2]});
      at += 3;
    }
    if (at + 2 < end && strcmp(argv[at], "--alternate") == 0) {
      m.word = argv[at + 1];
      m.other = argv[at + 2];
      at += 3;
    }
    if (at >= end) {
      fputs("run_timed: every command needs an input and a program\n", stderr);
      return 2;
    }
    if (end < argc)
      argv[end] = nullptr;
    m.command = argv + at;
    for (int k = at; m.word != nullptr && k < end; ++k)
      if (strcmp(argv[k], m.word) == 0)
        m.alternated = k - at;
    commands.push_back(m);
    i = end + 1;
  }

  // Round by round, every command once, so that a slow spell of the
  // machine falls on all of them alike.
  for (int round = 0; round <= runs; ++round) {
    for (measured &m : commands) {
      // An unmeasured run of the same command first: the measured one then
      // never follows another command directly, and a command that sleeps
      // (sfdisk before its fsync) leaves no processor waking from idle to
      // the next one, whose figures would show the order, not its work.
      for (const fresh_copy &c : m.fresh)
        copy_file(c);
      run_once(m.input, next_command(m));
      for (const fresh_copy &c : m.fresh)
        copy_file(c);
      const run_result r = run_once(m.input, next_command(m));
      m.failed += r.failed ? 1 : 0;
      if (round > 0) { // round 0 only warms the caches
        m.walls.push_back(r.wall_us);
        m.cpus.push_back(r.cpu_us);
        m.faults.push_back(r.faults);
      }
    }
  }
  for (const measured &m : commands)
    printf("%lld %lld %lld %d %lld %lld\n", median(m.walls), median(m.cpus), median(m.faults),
           m.failed, *std::min_element(m.walls.begin(), m.walls.end()), mean(m.walls));
  return 0;
}
