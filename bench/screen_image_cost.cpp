// What keeping the screen costs the hosted console on a terminal: every
// console byte also goes through the screen image. Feeds the bytes of one
// editor screen (a file of them) into a fresh image, many times, and
// prints the time per byte and per screen, the size of the image and how
// many bytes drawing that screen again takes.
//
//   screen_image_cost FILE [ROUNDS]
#include "platform/posix/terminal/screen_image.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <vector>

namespace {

double seconds_now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fputs("usage: screen_image_cost FILE [ROUNDS]\n", stderr);
    return 2;
  }
  FILE *in = fopen(argv[1], "rb");
  if (in == nullptr) {
    perror(argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes;
  int c;
  while ((c = fgetc(in)) != EOF)
    bytes.push_back(static_cast<unsigned char>(c));
  fclose(in);
  const int rounds = argc > 2 ? atoi(argv[2]) : 2000;
  if (bytes.empty() || rounds <= 0) {
    fputs("screen_image_cost: nothing to feed\n", stderr);
    return 1;
  }
  static screen_image image;
  unsigned checksum = 0;
  const double start = seconds_now();
  for (int r = 0; r < rounds; ++r) {
    image = screen_image();
    for (const unsigned char b : bytes)
      image.feed(b);
    checksum += static_cast<unsigned char>(image.character(r % 24, r % 80));
  }
  const double elapsed = seconds_now() - start;
  static unsigned char repaint[screen_image::repaint_capacity];
  const int repaint_bytes = image.repaint(repaint);
  const double per_byte_ns = elapsed * 1e9 / (static_cast<double>(rounds) * bytes.size());
  printf("%zu %.2f %.2f %zu %d %u\n", bytes.size(), per_byte_ns, elapsed * 1e6 / rounds,
         sizeof image, repaint_bytes, checksum % 2);
  return 0;
}
