#!/usr/bin/env bash
# make check-fresh: the README's two commands on a minimal Debian made afresh.
#
# Builds a minimal Debian bookworm with debootstrap, clones the current commit
# into /root inside it (mode 0700, as a user's own home is), installs only make
# and git, then runs `make test` and `make run` with RETURN on standard input,
# and finally `make deb`: the package is installed with dpkg -i, its zantype
# --version runs and man finds its page, and it is removed again.
# Prints the failing lines and exits non-zero on a failure. Every mount and
# file it made is removed at the end, also when it is interrupted.
#
#   FRESH_MIRROR=URL   the Debian mirror (default http://deb.debian.org/debian)
#   FRESH_KEEP=1       keep the tree afterwards (its path is printed)
set -uo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
mirror=${FRESH_MIRROR:-http://deb.debian.org/debian}
suite=bookworm
export DEBIAN_FRONTEND=noninteractive
PATH=$PATH:/usr/sbin:/sbin

if [ "$(id -u)" != 0 ]; then
  echo "check-fresh: needs root (debootstrap, chroot and mounts)" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null; then
  echo "check-fresh: installing debootstrap"
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends debootstrap; } >/dev/null ||
    { echo "check-fresh: could not install debootstrap" >&2; exit 2; }
fi
commit=$(git rev-parse HEAD) || exit 2
[ -n "$(git status --porcelain)" ] && echo "check-fresh: uncommitted changes are not part of the check"

root=$(mktemp -d "${TMPDIR:-/var/tmp}/zantype-fresh-XXXXXX") || exit 2
chmod 0755 "$root" # it becomes the machine's /, which every user must be able to pass
log=$root.log
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount -l "${mounts[i]}" 2>/dev/null
  done
  # Loop devices a test left over inside the tree would keep it busy.
  if [ "${FRESH_KEEP:-0}" = 1 ]; then
    echo "check-fresh: kept $root"
  else
    rm -rf --one-file-system "$root"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

bind() { # SOURCE TARGET-IN-TREE [OPTIONS]
  mkdir -p "$root$2"
  mount ${3:+-o "$3"} --bind "$1" "$root$2" && mounts+=("$root$2")
}

echo "check-fresh: debootstrap $suite (minbase) into $root"
if ! debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$log" 2>&1; then
  tail -n 20 "$log"
  echo "check-fresh: debootstrap failed" >&2
  exit 1
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc" && mounts+=("$root/proc")
mount -t sysfs sys "$root/sys" && mounts+=("$root/sys")
bind /dev /dev
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" && mounts+=("$root/dev/pts")
mount -t tmpfs tmpfs "$root/tmp" && mounts+=("$root/tmp")

in_tree() { chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$1"; }

echo "check-fresh: installing make and git"
if ! in_tree 'apt-get update -qq && apt-get install -y -qq --no-install-recommends make git' \
  >>"$log" 2>&1; then
  tail -n 20 "$log"
  echo "check-fresh: installing make and git failed" >&2
  exit 1
fi

chmod 0700 "$root/root"
git clone -q --no-local "$repo" "$root/root/zantype" && git -C "$root/root/zantype" checkout -q "$commit" ||
  { echo "check-fresh: clone failed" >&2; exit 1; }

status=0
echo "check-fresh: make test (commit ${commit:0:12})"
if ! in_tree 'cd /root/zantype && make test' >"$root.test.log" 2>&1; then
  status=1
  echo "check-fresh: make test FAILED; failing lines:"
  grep -E '(\*\*\*Failed|\*\*\*Not Run|\*\*\*Timeout|\[  FAILED  \]|error:|Error [0-9]+|^E: |Failure$)' \
    "$root.test.log" | head -n 60
  tail -n 15 "$root.test.log"
else
  grep -E 'tests passed|tests failed' "$root.test.log"
fi
# A test that could not run here says so; show which and why.
grep -E '\(Skipped\)|\[  SKIPPED \] .*needs' "$root.test.log" | sort -u

echo "check-fresh: make run with RETURN on standard input"
if ! in_tree "cd /root/zantype && printf '\\r' | make run" >"$root.run.log" 2>&1; then
  status=1
  echo "check-fresh: make run FAILED:"
  tail -n 20 "$root.run.log"
else
  echo "check-fresh: make run ended normally"
fi

echo "check-fresh: make deb, dpkg -i, zantype --version, man -w zantype, dpkg -r"
package_steps='set -e
cd /root/zantype
make deb
deb=$(ls build/zantype_*_$(dpkg --print-architecture).deb)
dpkg -i "$deb"
test "$(type -P zantype)" = /usr/sbin/zantype
zantype --version
man -w zantype
dpkg -r zantype
# Gone from the disk (bash would still find its hashed path).
test ! -e /usr/sbin/zantype && test ! -e /usr/share/man/man8/zantype.8.gz'
if ! in_tree "$package_steps" >"$root.deb.log" 2>&1; then
  status=1
  echo "check-fresh: the package FAILED:"
  tail -n 20 "$root.deb.log"
else
  grep -E '^zantype [0-9]|man8/zantype' "$root.deb.log"
  echo "check-fresh: the package installed, ran and was removed"
fi

if [ "$status" = 0 ]; then
  rm -f "$log" "$root.test.log" "$root.run.log" "$root.deb.log"
  echo "check-fresh: passed"
else
  echo "check-fresh: FAILED (whole logs: $root.test.log, $root.run.log, $root.deb.log)"
fi
exit "$status"
