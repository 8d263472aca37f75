#!/usr/bin/env bash
# make deb's package, made by CPack from the build into a scratch folder:
# named zantype_VERSION_ARCH.deb, with the control fields of the build, the
# files that cmake --install installs under /usr; its Depends true to the
# program; lintian without errors or warnings; unpacked, its program runs,
# man finds its page, and its completion completes.
set -euo pipefail
build=$1
source=$2
# shellcheck source=tests/support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/scratch.sh"
scratch=$(make_scratch package)
trap 'remove_scratch "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.out" ||
  { cat "$scratch/cpack.out"; exit 1; }
version=$("$build/zantype" --version | sed 's/^zantype //')
arch=$(dpkg --print-architecture)
deb=$scratch/zantype_${version}_${arch}.deb
[ -f "$deb" ] || { echo "no $deb; made: $(ls "$scratch")"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zantype ] && [ "$(field Version)" = "$version" ] &&
  [ "$(field Architecture)" = "$arch" ] || { dpkg-deb -I "$deb"; exit 1; }

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort >"$scratch/files"
LC_ALL=C sort >"$scratch/want" <<EOT
./usr/sbin/zantype
./usr/share/bash-completion/completions/zantype
./usr/share/doc/zantype/CHANGES
./usr/share/doc/zantype/changelog.gz
./usr/share/doc/zantype/copyright
./usr/share/man/man8/zantype.8.gz
./usr/share/zantype/ZANTYPE.COM
./usr/share/zantype/zantype-format-1.schema.json
EOT
# A program linked statically says so to lintian.
static=1
readelf --dynamic --program-headers "$build/zantype" | grep -q -E '\(NEEDED\)|program interpreter' &&
  static=0
[ "$static" = 1 ] && echo ./usr/share/lintian/overrides/zantype >>"$scratch/want"
LC_ALL=C sort -o "$scratch/want" "$scratch/want"
diff "$scratch/want" "$scratch/files" || { echo "files in the package differ (- wanted, + found)"; exit 1; }

dpkg-deb -x "$deb" "$scratch/root"
usr=$scratch/root/usr
[ "$("$usr/sbin/zantype" --version)" = "zantype $version" ]
if readelf -S "$usr/sbin/zantype" | grep -q -E '\.symtab|\.debug_'; then
  echo "usr/sbin/zantype is not stripped"
  exit 1
fi
cmp "$build/ZANTYPE.COM" "$usr/share/zantype/ZANTYPE.COM"
cmp "$source/LICENSE" "$usr/share/doc/zantype/copyright"
cmp "$source/doc/zantype-format-1.schema.json" "$usr/share/zantype/zantype-format-1.schema.json"
[ "$(man -M "$usr/share/man" -w zantype)" = "$usr/share/man/man8/zantype.8.gz" ]
# Depends is what the program needs: nothing when it is static, otherwise
# the packages of its libraries (libc6 at least) with their versions.
depends=$(field Depends)
if [ "$static" = 1 ]; then
  [ -z "$depends" ] || { echo "a static program, yet Depends: $depends"; exit 1; }
elif ! grep -q -E '(^|, )libc6 \(>= [0-9.]+\)' <<<"$depends"; then
  echo "the program needs $(readelf -d "$usr/sbin/zantype" | grep NEEDED), yet Depends: $depends"
  exit 1
fi
# lintian finds no error and no warning (information and pedantic tags are
# not asked for).
lintian --fail-on error,warning "$deb" >"$scratch/lintian.out" 2>&1 ||
  { cat "$scratch/lintian.out"; exit 1; }
bash "$source/tests/completion_test.sh" "$usr/share/bash-completion/completions/zantype" \
  "$usr/sbin/zantype" installed >/dev/null
echo "package $(basename "$deb"): its files, its program, its manual page, its completion"
