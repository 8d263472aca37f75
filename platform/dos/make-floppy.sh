#!/usr/bin/env bash
# make-floppy.sh IMAGE COM: writes IMAGE, a 1.44 MB FAT floppy image that
# holds COM as ZANTYPE.COM, for a PC emulator or a real floppy disk. The
# copy is read back out of the image and compared; on any failure (a full
# target file system, a program too large for the floppy) the image is
# removed and the status is non-zero.
set -uo pipefail
if [ $# -ne 2 ]; then
  echo "usage: make-floppy.sh IMAGE COM" >&2
  exit 2
fi
image=$1
com=$2
if ! command -v mformat >/dev/null || ! command -v mcopy >/dev/null; then
  echo "make-floppy: mtools is not installed (tools/install-deps.sh installs it)" >&2
  exit 1
fi
if [ ! -f "$com" ]; then
  echo "make-floppy: $com is missing: build it first (make dos)" >&2
  exit 1
fi
# A disk image has no geometry for mtools to check against.
export MTOOLS_SKIP_CHECK=1
check=$(mktemp "${TMPDIR:-/tmp}/zantype-floppy-check-XXXXXX") || exit 1
fail() {
  echo "make-floppy: $1; $image removed" >&2
  rm -f "$image" "$check"
  exit 1
}
rm -f "$image"
mformat -C -f 1440 -v ZANTYPE -i "$image" :: || fail "formatting the image failed"
[ "$(stat -c %s "$image")" = 1474560 ] || fail "the image is not 1,474,560 bytes"
mcopy -i "$image" "$com" ::ZANTYPE.COM || fail "copying $com into it failed"
# mtools can report success over a short write: only the bytes read back
# out of the image tell.
mcopy -n -i "$image" ::ZANTYPE.COM "$check" || fail "reading ZANTYPE.COM back failed"
cmp -s "$com" "$check" || fail "ZANTYPE.COM read back differs from $com"
rm -f "$check"
echo "$image: 1.44 MB FAT floppy image with ZANTYPE.COM (read back and compared)"
