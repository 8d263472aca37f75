#include "core/editor/program.h"

#include "core/editor/dialogue.h"
#include "core/editor/listing.h"
#include "core/partitions/boot_sectors.h"
#include "core/terminal/screen.h"

namespace {

constexpr int exit_failed_start = 255;
constexpr const char *header = "Partition  Status  Typ  Geraet  kByte";

// Each header stands 3 columns left of its rows (listing_column).
void draw_header() {
  if (part_count <= 16) {
    put_text(2, 15, header, attr_none);
  } else {
    put_text(2, 0, header, attr_none);
    put_text(2, 40, header, attr_none);
  }
}

} // namespace

int zantype_main() {
  reset_boot_sectors();
  reset_listing();
  reset_dialogue();

  emit_control("2J");
  put_text(0, 0, "Aendern des Partition-Typs", attr_bold);
  disks_read = 0;
  part_count = 0;
  if (transfer_boot_sector(op_read, first_disk) == -1)
    return exit_failed_start;
  // A second disk that cannot be read or is not recognised is not listed.
  transfer_boot_sector(op_read, second_disk);
  draw_header();
  probe_units();
  draw_listing();
  change_dialogue();
  return 0;
}
