// redraw_count TRACE: counts the console bytes and write calls of one listing
// redraw in a trace of `strace -e trace=write,fsync -xx -s 65536` of a run that
// changes one partition's type.
//
// A type change writes both boot sectors (pwrite, then fsync) and then draws
// the listing again; the selection prompt follows. The console output
// collects until the next key read, so the writes after the last fsync also
// carry what was shown before the sector writes (the echoed answer). The
// redraw runs from the first cursor move (ESC [ row ; col f) into the
// listing's rows 4 to 19 (1-based, as the console counts them) up to the
// next cursor move outside them, the prompt's; every write that carries a
// byte of it counts.
// Prints: BYTES WRITE_CALLS ROWS_DRAWN
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr int first_listing_row = 4;
constexpr int last_listing_row = 19;

struct console_write {
  std::string bytes;
};

// The bytes of a `write(1, "\x..\x..", N)   = M` line, M of them; false for
// any other line.
bool parse_console_write(const char *line, std::string &bytes) {
  static const char prefix[] = "write(1, \"";
  if (strncmp(line, prefix, sizeof prefix - 1) != 0)
    return false;
  const char *p = line + sizeof prefix - 1;
  std::string data;
  while (p[0] == '\\' && p[1] == 'x') {
    data.push_back(static_cast<char>(strtol(std::string(p + 2, 2).c_str(), nullptr, 16)));
    p += 4;
  }
  // strace pads the call out to a column before " = RESULT".
  const char *result = strrchr(p, '=');
  if (result == nullptr)
    return false;
  const long written = strtol(result + 1, nullptr, 10);
  if (written <= 0)
    return false;
  bytes = data.substr(0, static_cast<size_t>(written));
  return true;
}

// The row of a cursor move that starts at `at`, or -1 when none starts there.
int cursor_move_row(const std::string &s, size_t at) {
  if (at + 1 >= s.size() || s[at] != '\x1b' || s[at + 1] != '[')
    return -1;
  size_t p = at + 2;
  int row = 0;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9')
    row = row * 10 + (s[p++] - '0');
  if (p >= s.size() || s[p] != ';')
    return -1;
  ++p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9')
    ++p;
  return p < s.size() && (s[p] == 'f' || s[p] == 'H') ? row : -1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fputs("usage: redraw_count TRACE\n", stderr);
    return 2;
  }
  FILE *trace = fopen(argv[1], "r");
  if (trace == nullptr) {
    perror(argv[1]);
    return 1;
  }
  std::vector<console_write> after_sync;
  bool synced = false;
  char *line = nullptr;
  size_t capacity = 0;
  while (getline(&line, &capacity, trace) > 0) {
    std::string bytes;
    if (strncmp(line, "fsync(", 6) == 0) {
      after_sync.clear();
      synced = true;
    } else if (parse_console_write(line, bytes)) {
      after_sync.push_back({bytes});
    }
  }
  free(line);
  fclose(trace);
  if (!synced) {
    fputs("redraw_count: no sector write in the trace\n", stderr);
    return 1;
  }

  // The console stream after the write-back, and where each write starts.
  std::string stream;
  std::vector<size_t> starts;
  for (const console_write &w : after_sync) {
    starts.push_back(stream.size());
    stream += w.bytes;
  }
  const size_t none = stream.size();
  size_t begin = none, end = none;
  int rows = 0;
  for (size_t at = 0; at < stream.size(); ++at) {
    const int row = cursor_move_row(stream, at);
    if (row < 0)
      continue;
    const bool in_listing = row >= first_listing_row && row <= last_listing_row;
    if (begin == none && !in_listing)
      continue;
    if (!in_listing) {
      end = at;
      break;
    }
    if (begin == none)
      begin = at;
    ++rows;
  }
  size_t calls = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t w_end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
    if (starts[i] < end && w_end > begin)
      ++calls;
  }
  printf("%zu %zu %d\n", end - begin, calls, rows);
  return 0;
}
