// run_timed RUNS INPUT COMMAND [ARG...]: runs COMMAND RUNS times (after one
// run to warm the caches), each with standard input from INPUT and standard
// output and error on /dev/null, and prints
//   MEDIAN_WALL_MICROSECONDS MAX_RSS_KIB FAILED_RUNS
// The wall time runs from just before fork to the end of wait4, so it holds
// the whole start of the process: exec, dynamic loading, the program's work
// and exit. The resident size is the largest ru_maxrss of any run.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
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

} // namespace

int main(int argc, char **argv) {
  if (argc < 4 || atoi(argv[1]) < 1) {
    fputs("usage: run_timed RUNS INPUT COMMAND [ARG...]\n", stderr);
    return 2;
  }
  const int runs = atoi(argv[1]);
  const char *input = argv[2];
  char **command = argv + 3;

  run_result warm = run_once(input, command);
  long max_rss = warm.max_rss_kib;
  int failed = warm.failed ? 1 : 0;
  std::vector<long long> walls;
  for (int i = 0; i < runs; ++i) {
    const run_result r = run_once(input, command);
    walls.push_back(r.wall_us);
    max_rss = std::max(max_rss, r.max_rss_kib);
    failed += r.failed ? 1 : 0;
  }
  std::sort(walls.begin(), walls.end());
  const size_t mid = walls.size() / 2;
  const long long median = walls.size() % 2 ? walls[mid] : (walls[mid - 1] + walls[mid]) / 2;
  printf("%lld %ld %d\n", median, max_rss, failed);
  return 0;
}
