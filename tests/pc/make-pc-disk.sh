#!/usr/bin/env bash
# Gives disk images the rig's boot code, so that the PC rig can follow a
# restart to the partition that boots:
#
#   make-pc-disk.sh [--build DIR] IMAGE...
#
# In sector 0 of each IMAGE the boot code takes the bytes that neither a 4-
# nor a 16-entry table uses (0x000 to 0x03B and 0x0FE to 0x1BD); the start
# sector (LBA, entry bytes +8 to +11) of entries 1 to 4 becomes 8 x the entry
# number, and there each partition gets a first sector that reports
# "booted 0x80 entry N". The boot indicators, types and sizes, the layout
# marker and every other byte of the table stay as they are. Images shorter
# than 40 sectors are extended with zeros.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${ZANTYPE_BUILD:-$here/../../build}
if [ "${1:-}" = --build ]; then
  [ $# -ge 2 ] || { echo "usage: make-pc-disk.sh [--build DIR] IMAGE..." >&2; exit 2; }
  build=$2
  shift 2
fi
[ $# -ge 1 ] || { echo "usage: make-pc-disk.sh [--build DIR] IMAGE..." >&2; exit 2; }
disk_boot=$build/tests/pc/disk_boot.bin
partition_boot=$build/tests/pc/partition_boot.bin
for file in "$disk_boot" "$partition_boot"; do
  [ -f "$file" ] || { echo "make-pc-disk: $file is missing: build first (make build)" >&2; exit 2; }
done

copy() { # FROM OFFSET COUNT IMAGE: bytes OFFSET.. of FROM to the same place
  dd if="$1" of="$4" bs=1 skip="$2" seek="$2" count="$3" conv=notrunc status=none
}
for image in "$@"; do
  [ -f "$image" ] || { echo "make-pc-disk: no image $image" >&2; exit 2; }
  [ "$(stat -c %s "$image")" -ge $((40 * 512)) ] || truncate -s $((40 * 512)) "$image"
  copy "$disk_boot" 0 $((0x03C)) "$image"
  copy "$disk_boot" $((0x0FE)) $((0x1BE - 0x0FE)) "$image"
  for k in 1 2 3 4; do
    start=$((8 * k))
    printf "\\x$(printf %02x $start)\\x00\\x00\\x00" |
      dd of="$image" bs=1 seek=$((0x1BE + 16 * (k - 1) + 8)) conv=notrunc status=none
    dd if="$partition_boot" of="$image" bs=512 seek=$start conv=notrunc status=none
    printf '%s' "$k" | dd of="$image" bs=1 seek=$((start * 512 + 7)) conv=notrunc status=none
  done
done
