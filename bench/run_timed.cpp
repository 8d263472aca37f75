// run_timed RUNS INPUT COMMAND [ARG...] [:: INPUT COMMAND [ARG...]]...:
// runs each COMMAND RUNS times (after one run to warm the caches), each with
// standard input from its INPUT and standard output and error on /dev/null,
// and prints one line per command:
//   MEDIAN_WALL_MICROSECONDS MAX_RSS_KIB FAILED_RUNS
// (user and system times are left out: the kernel accounts them in ticks,
// too coarse for a run of a few milliseconds).
// The wall time runs from just before fork to the end of wait4, so it holds
// the whole start of the process: exec, dynamic loading, the program's work
// and exit. The resident size is the largest ru_maxrss of any run; it
// counts from exec on the pages the child touches, so the forked copy of
// this tool adds nothing once the program has more resident than that.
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
  long max_rss_kib;
  bool failed;
};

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
  return {end - start, usage.ru_maxrss, failed};
}

struct measured {
  const char *input;
  char **command;
  std::vector<long long> walls;
  long max_rss_kib;
  int failed;
};

} // namespace

int main(int argc, char **argv) {
  if (argc < 4 || atoi(argv[1]) < 1) {
    fputs("usage: run_timed RUNS INPUT COMMAND [ARG...] [:: INPUT COMMAND [ARG...]]...\n", stderr);
    return 2;
  }
  const int runs = atoi(argv[1]);
  std::vector<measured> commands;
  for (int i = 2; i < argc;) {
    int end = i;
    while (end < argc && strcmp(argv[end], "::") != 0)
      ++end;
    if (end - i < 2) {
      fputs("run_timed: every command needs an input and a program\n", stderr);
      return 2;
    }
    if (end < argc)
      argv[end] = nullptr;
    commands.push_back({argv[i], argv + i + 1, {}, 0, 0});
    i = end + 1;
  }

  // Round by round, every command once, so that a slow spell of the
  // machine falls on all of them alike.
  for (int round = 0; round <= runs; ++round) {
    for (measured &m : commands) {
      const run_result r = run_once(m.input, m.command);
      m.max_rss_kib = std::max(m.max_rss_kib, r.max_rss_kib);
      m.failed += r.failed ? 1 : 0;
      if (round > 0) // round 0 only warms the caches
        m.walls.push_back(r.wall_us);
    }
  }
  for (const measured &m : commands)
    printf("%lld %ld %d\n", median(m.walls), m.max_rss_kib, m.failed);
  return 0;
}
