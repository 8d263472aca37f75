#!/usr/bin/env bash
# make dos-floppy's image (platform/dos/make-floppy.sh): 1.44 MB, its FAT
# directory lists ZANTYPE.COM alone, and that file is build/ZANTYPE.COM.
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zantype-floppy-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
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
