#!/usr/bin/env bash
# make-floppy.sh IMAGE COM: writes IMAGE, a 1.44 MB FAT floppy image that
# holds COM as ZANTYPE.COM, for a PC emulator or a real floppy disk.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: make-floppy.sh IMAGE COM" >&2
  exit 2
fi
image=$1
com=$2
if ! command -v mformat >/dev/null || ! command -v mcopy >/dev/null; then
  echo "make-floppy: mtools is not installed (tests/install-deps.sh installs it)" >&2
  exit 1
fi
# A disk image has no geometry for mtools to check against.
export MTOOLS_SKIP_CHECK=1
rm -f "$image"
mformat -C -f 1440 -v ZANTYPE -i "$image" ::
mcopy -i "$image" "$com" ::ZANTYPE.COM
echo "$image: 1.44 MB FAT floppy image with ZANTYPE.COM"
