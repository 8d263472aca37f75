#!/usr/bin/env bash
# cmake --install into a scratch prefix and DESTDIR, both with a blank in
# them: the program (stripped), its manual page with the version in its
# footer (compressed), the bash completion, the copyright file, the changes
# (also as a Debian changelog), the schema of the JSON documents and, where
# the build has
# it, the DOS program; the installed program's --help and --list work and
# list as the built one does, and the installed completion completes.
set -euo pipefail
build=$1
source=$2
with_com=$3 # 1 when the build makes ZANTYPE.COM
# shellcheck source=tests/support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/scratch.sh"
scratch=$(make_scratch install)
trap 'remove_scratch "$scratch"' EXIT
destdir="$scratch/dest dir"
prefix="/pre fix"
root=$destdir$prefix

DESTDIR=$destdir cmake --install "$build" --prefix "$prefix" --strip >/dev/null
test -x "$root/sbin/zantype"
# Stripped: no symbol table, no debugging sections.
if readelf -S "$root/sbin/zantype" | grep -q -E '\.symtab|\.debug_'; then
  echo "sbin/zantype is not stripped"
  exit 1
fi
# The page compressed as gzip -9n does it: no name, no time in it.
cmp "$build/zantype.8" <(gzip -dc "$root/share/man/man8/zantype.8.gz")
cmp <(gzip -9n -c "$build/zantype.8") "$root/share/man/man8/zantype.8.gz"
version=$("$root/sbin/zantype" --version)
grep -q "^\.TH ZANTYPE 8 [^ ]* \"$version\" " "$build/zantype.8"
cmp "$source/LICENSE" "$root/share/doc/zantype/copyright"
# The changes as a Debian changelog, their first entry this version.
gzip -dc "$root/share/doc/zantype/changelog.gz" | head -n 1 |
  grep -q "^zantype (${version#zantype }) unstable; urgency=medium$"
cmp "$source/platform/posix/text/zantype-completion.bash" \
  "$root/share/bash-completion/completions/zantype"
cmp "$source/doc/zantype-format-1.schema.json" "$root/share/zantype/zantype-format-1.schema.json"
if [ "$with_com" = 1 ]; then
  cmp "$build/ZANTYPE.COM" "$root/share/zantype/ZANTYPE.COM"
else
  test ! -e "$root/share/zantype/ZANTYPE.COM"
fi
# Nothing outside DESTDIR's prefix.
[ "$(ls -A "$destdir")" = "pre fix" ] || { echo "DESTDIR holds: $(ls -A "$destdir")"; exit 1; }

"$root/sbin/zantype" --help >"$scratch/help"
grep -q -- '--list \[--json\]' "$scratch/help"

"$build/make_demo_images" "$scratch/demo"
disks=("$scratch/demo/hd0.img" "$scratch/demo/hd1.img")
"$root/sbin/zantype" --list --unit D "${disks[@]}" >"$scratch/installed"
"$build/zantype" --list --unit D "${disks[@]}" >"$scratch/built"
cmp "$scratch/installed" "$scratch/built"
# Two headers and 20 partition lines.
test "$(grep -c '^disk 0x8' "$scratch/installed")" = 2
test "$(grep -c -E '^ +[0-9]+  0x8' "$scratch/installed")" = 20

# make install itself, on this build: an empty PREFIX is refused with a
# message, blanks in PREFIX and DESTDIR are kept.
if [ "$with_com" = 1 ]; then
  if make -s -C "$source" install BUILD="$build" PREFIX= >"$scratch/make.out" 2>&1; then
    echo "make install PREFIX= ended with 0"
    exit 1
  fi
  grep -q 'PREFIX is empty' "$scratch/make.out" || { cat "$scratch/make.out"; exit 1; }
  make -s -C "$source" install BUILD="$build" PREFIX="/pre fix" DESTDIR="$scratch/make dest" \
    >"$scratch/make.out" 2>&1 || { cat "$scratch/make.out"; exit 1; }
  diff <(cd "$destdir" && find . | sort) <(cd "$scratch/make dest" && find . | sort)
fi

bash "$source/tests/completion_test.sh" "$root/share/bash-completion/completions/zantype" \
  "$root/sbin/zantype" installed
echo "installed into a scratch prefix and DESTDIR with blanks: sbin/zantype (stripped)," \
  "the manual page, the completion, the copyright file, the schema" \
  "$([ "$with_com" = 1 ] && echo "and ZANTYPE.COM")"
