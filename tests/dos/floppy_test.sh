#!/usr/bin/env bash
# make dos-floppy's image (platform/dos/make-floppy.sh): 1.44 MB, its FAT
# directory lists ZANTYPE.COM alone, and that file is build/ZANTYPE.COM.
set -euo pipefail
build=$1
source=$2
# shellcheck source=tests/support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/scratch.sh"
scratch=$(make_scratch floppy)
trap 'remove_scratch "$scratch"' EXIT
# make-floppy.sh's own scratch file in this folder.
export TMPDIR=$scratch
image=$scratch/zantype-floppy.img
bash "$source/platform/dos/make-floppy.sh" "$image" "$build/ZANTYPE.COM" >/dev/null
export MTOOLS_SKIP_CHECK=1

size=$(stat -c %s "$image")
[ "$size" = 1474560 ] || { echo "image of $size bytes"; exit 1; }
listing=$(mdir -b -i "$image" ::)
[ "$listing" = "::/ZANTYPE.COM" ] || { echo "directory: $listing"; exit 1; }
mdir -i "$image" :: | grep -q -E "^ZANTYPE +COM +$(stat -c %s "$build/ZANTYPE.COM") "
mcopy -i "$image" ::ZANTYPE.COM "$scratch/copied.com"
cmp "$scratch/copied.com" "$build/ZANTYPE.COM"
echo "floppy image: ZANTYPE.COM as built"

# Failures end non-zero and leave no image: a program too large for the
# floppy, and a target file system that fills up while the program is
# copied (mtools says "Short write" there and still ends with 0). The small
# file system needs a tmpfs mount, so only where mounting works.
head -c 2000000 /dev/urandom >"$scratch/large.com"
head -c 7000 /dev/urandom >"$scratch/small.com"
refused() { # IMAGE COM
  if bash "$source/platform/dos/make-floppy.sh" "$1" "$2" >"$scratch/out" 2>&1; then
    echo "make-floppy.sh ended with 0 for $2 into $1:"
    cat "$scratch/out"
    exit 1
  fi
  [ ! -e "$1" ] || { echo "$1 was left behind"; exit 1; }
}
refused "$scratch/large.img" "$scratch/large.com"
mkdir "$scratch/full"
# 24 KiB: room for the formatted (sparse) image, not for 7000 bytes more.
if mount -t tmpfs -o size=24k tmpfs "$scratch/full" 2>/dev/null; then
  trap 'umount "$scratch/full"; remove_scratch "$scratch"' EXIT
  refused "$scratch/full/zantype-floppy.img" "$scratch/small.com"
  grep -q 'differs\|failed' "$scratch/out"
  echo "failures: too large a program, a full file system"
else
  echo "failures: too large a program (no tmpfs mount here for a full file system)"
fi
