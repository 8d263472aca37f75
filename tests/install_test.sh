#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program, its manual page and,
# where the build has it, the DOS program; the installed program's --help
# and --list work and list as the built one does.
set -euo pipefail
build=$1
source=$2
with_com=$3 # 1 when the build makes ZANTYPE.COM
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zantype-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/zantype"
cmp "$source/doc/zantype.1" "$prefix/share/man/man1/zantype.1"
if [ "$with_com" = 1 ]; then
  cmp "$build/ZANTYPE.COM" "$prefix/share/zantype/ZANTYPE.COM"
else
  test ! -e "$prefix/share/zantype/ZANTYPE.COM"
fi

"$prefix/bin/zantype" --help >"$scratch/help"
grep -q -- '--list \[--json\]' "$scratch/help"

"$build/make_demo_images" "$scratch/demo"
disks=("$scratch/demo/hd0.img" "$scratch/demo/hd1.img")
"$prefix/bin/zantype" --list --unit D "${disks[@]}" >"$scratch/installed"
"$build/zantype" --list --unit D "${disks[@]}" >"$scratch/built"
cmp "$scratch/installed" "$scratch/built"
# Two headers and 20 partition lines.
test "$(grep -c '^disk 0x8' "$scratch/installed")" = 2
test "$(grep -c -E '^ +[0-9]+  0x8' "$scratch/installed")" = 20
echo "installed into a scratch prefix: bin/zantype, share/man/man1/zantype.1$([ "$with_com" = 1 ] && echo ", share/zantype/ZANTYPE.COM")"
