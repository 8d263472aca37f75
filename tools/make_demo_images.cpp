// make_demo_images [--cylinders CYL] DIR: writes DIR/hd0.img (16 entries,
// disk 0x80) and DIR/hd1.img (4 entries, disk 0x81). With --cylinders the
// images have the size of a disk of CYL cylinders, 16 heads, 63 sectors;
// without it they are as large as their tables say (a hole after the first
// 64 KiB).
#include "boot_sector_image.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

namespace {

int usage() {
  fputs("usage: make_demo_images [--cylinders CYL] DIR\n", stderr);
  return 2;
}

bool make_directories(const std::string &dir) {
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at == dir.size() || dir[at] == '/') {
      const std::string part = dir.substr(0, at);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    }
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  // Without a geometry the images reach as far as their tables, as holes.
  size_t size = images::fit_table;
  const char *dir = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--cylinders") == 0 && i + 1 < argc) {
      char *end = nullptr;
      const unsigned long cylinders = strtoul(argv[++i], &end, 10);
      if (*end != '\0' || cylinders == 0 || cylinders > 1024)
        return usage();
      size = images::image_size_for_cylinders(cylinders);
    } else if (dir == nullptr && argv[i][0] != '-') {
      dir = argv[i];
    } else {
      return usage();
    }
  }
  if (dir == nullptr)
    return usage();
  if (!make_directories(dir)) {
    fprintf(stderr, "make_demo_images: cannot create %s: %s\n", dir, strerror(errno));
    return 1;
  }
  const std::string base(dir);
  if (!images::write_image(base + "/hd0.img", images::demo_first_disk(), size) ||
      !images::write_image(base + "/hd1.img", images::demo_second_disk(), size)) {
    fprintf(stderr, "make_demo_images: cannot write the images in %s\n", dir);
    return 1;
  }
  return 0;
}
