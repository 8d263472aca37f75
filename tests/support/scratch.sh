# shellcheck shell=bash
# Sourced by the shell tests: their scratch folders lie in a folder of this
# run's under $TMPDIR/zantype-tests (/tmp without TMPDIR), as scratch_dir.cpp
# keeps those of the test programs. A run is the test's shell process,
# RUN-PID-START, START being its start time (field 22 of /proc/PID/stat),
# so that a later process with the same pid is another run. A test killed
# at a time-out cannot remove its folder; the next test to make a scratch
# folder removes the folders of every run whose process has ended.
#
#   scratch=$(make_scratch PURPOSE)       a new folder, PURPOSE-XXXXXX
#   trap 'remove_scratch "$scratch"' EXIT
# Safe under set -euo pipefail.
scratch_parent=${TMPDIR:-/tmp}/zantype-tests

# The start time of process $1 on standard output; nothing when it has
# ended or is a zombie. The command name (field 2) may hold blanks and
# parentheses: the fields are counted after its last ')'.
process_start() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  # shellcheck disable=SC2086 # split into the fields on purpose
  set -- ${stat##*)}
  case ${1-} in
  Z | X | '') return 0 ;;
  esac
  echo "${20-}"
}

# The mount points in or at folder $1, the deepest first. mountinfo writes
# a blank, tab, newline and backslash in a path as \ and three octal digits.
mounts_under() {
  local point
  while read -r _ _ _ _ point _; do
    point=$(printf '%b' "${point//\\/\\0}")
    case $point in
    "$1" | "$1"/*) printf '%s\t%s\n' "${#point}" "$point" ;;
    esac
  done </proc/self/mountinfo | sort -rn | cut -f2-
}

# Removes the folders RUN-PID-START in $1 whose process has ended; $2 is
# this run's folder there. Each is first moved into $2, so that of two
# tests that find it only one removes it, and one that dies meanwhile
# leaves it in its own dead run's folder. The file systems mounted in it
# are unmounted and its immutable and append-only files made plain first.
# A line on standard error for each that could not be removed.
remove_dead_runs() {
  local folder name claimed point
  for folder in "$1"/RUN-*; do
    name=${folder##*/}
    [[ $name =~ ^RUN-([0-9]{1,10})-([0-9]{1,20})$ ]] || continue
    [ "$(process_start "${BASH_REMATCH[1]}")" = "${BASH_REMATCH[2]}" ] && continue
    claimed=$2/dead-$name
    mv -T "$folder" "$claimed" 2>/dev/null || continue
    while IFS= read -r point; do
      umount -l "$point" 2>/dev/null || true
    done < <(mounts_under "$claimed")
    rm -rf "$claimed" 2>/dev/null && continue
    chattr -R -i -a "$claimed" 2>/dev/null || true
    rm -rf "$claimed" 2>/dev/null ||
      echo "scratch: $claimed (the folder of ended run $name) could not be removed" >&2
  done
}

# This run's folder on standard output, made when missing; the dead runs'
# folders are removed when it is made.
scratch_run() {
  local own
  own=$scratch_parent/RUN-$$-$(process_start $$)
  if [ ! -d "$own" ]; then
    mkdir -m 1777 "$scratch_parent" 2>/dev/null || true
    mkdir -m 755 "$own" 2>/dev/null || [ -d "$own" ] || {
      echo "scratch: cannot make $own" >&2
      return 1
    }
    remove_dead_runs "$scratch_parent" "$own"
  fi
  echo "$own"
}

# A new scratch folder PURPOSE-XXXXXX in this run's folder.
make_scratch() {
  local own
  own=$(scratch_run) || return 1
  mktemp -d "$own/$1-XXXXXX"
}

# Removes scratch folder $1, and this run's folder once it is empty.
remove_scratch() {
  rm -rf "$1"
  rmdir "$scratch_parent/RUN-$$-$(process_start $$)" 2>/dev/null || true
}
