#!/usr/bin/env bash
# make run-dos's set-up (platform/dos/run-dos.sh), checked two ways:
#   run_dos_test.sh BUILD SOURCE headless
#       headless with keys from a file: the console bytes and both images
#       are those of the hosted program on the same demo disks and keys
#   run_dos_test.sh BUILD SOURCE no-display
#       without a display, or with one that cannot be opened, it says so,
#       names the ways in without one and exits non-zero, at once; make
#       run-dos does so before it builds anything
set -euo pipefail
build=$1
source=$2
check=$3
# shellcheck source=tests/support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/scratch.sh"
scratch=$(make_scratch run-dos-test)
trap 'remove_scratch "$scratch"' EXIT
# run-dos.sh's own scratch folder in this one.
export TMPDIR=$scratch
run_dos=$source/platform/dos/run-dos.sh

if [ "$check" = no-display ]; then
  failed=0
  refused() { # WHAT ENV-ARGS...: run-dos.sh with that environment refuses
    local what=$1 status=0
    shift
    env "$@" timeout 20 bash "$run_dos" "$build" >"$scratch/out" 2>"$scratch/err" || status=$?
    # 124: the time-out, as when DOSBox started after all.
    if [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || ! grep -q "$what" "$scratch/err" ||
      ! grep -q 'make run ' "$scratch/err" || ! grep -q -- '--headless' "$scratch/err"; then
      echo "$* : exit status $status"
      cat "$scratch/err"
      failed=1
    fi
  }
  refused 'no display' -u DISPLAY -u WAYLAND_DISPLAY
  refused 'DISPLAY is not' -u DISPLAY WAYLAND_DISPLAY=wayland-0
  # A display that is set but has no server behind it (the lock file of an X
  # server sits at /tmp/.XN-lock: a number none uses).
  number=$(for n in $(seq 917 999); do [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] ||
    { echo "$n"; break; }; done)
  refused 'cannot be opened' -u WAYLAND_DISPLAY "DISPLAY=:$number"
  # make run-dos stops before building: a fresh build folder stays absent.
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 make -s -C "$source" run-dos \
    BUILD="$scratch/fresh-build" >"$scratch/out" 2>&1 || status=$?
  if [ "$status" -eq 0 ] || [ -e "$scratch/fresh-build" ] || ! grep -q 'no display' "$scratch/out"; then
    echo "make run-dos without a display: exit status $status"
    cat "$scratch/out"
    ls "$scratch/fresh-build" 2>/dev/null | head
    failed=1
  fi
  exit "$failed"
fi

# Partition 18 (on disk 0x81) read-only to write/read, at once; then a ZAN
# move to partition 3, written on leaving, and the restart.
printf '18\rW3\rDR\r' >"$scratch/keys"
bash "$run_dos" "$build" --headless --keys "$scratch/keys" --dir "$scratch/dos" \
  >"$scratch/dosbox.out" 2>&1

"$build/make_demo_images" --cylinders 6 "$scratch/hosted"
"$build/zantype" --unit D --log "$scratch/hosted/events.log" \
  "$scratch/hosted/hd0.img" "$scratch/hosted/hd1.img" <"$scratch/keys" >"$scratch/hosted/out"

failed=0
cmp "$scratch/dos/OUT.TXT" "$scratch/hosted/out" || failed=1
cmp "$scratch/dos/hd0.img" "$scratch/hosted/hd0.img" || failed=1
cmp "$scratch/dos/hd1.img" "$scratch/hosted/hd1.img" || failed=1
grep -qE '^[0-9-]{10}T[0-9:]{8}Z [0-9]+ restart$' "$scratch/hosted/events.log" || { echo "hosted: no restart"; failed=1; }
grep -q 'Reboot requested' "$scratch/dosbox.out" || { echo "DOSBox: no restart"; failed=1; }
# The keys changed both disks: the comparison is not one of untouched images.
"$build/make_demo_images" --cylinders 6 "$scratch/fresh"
for disk in hd0 hd1; do
  if cmp -s "$scratch/hosted/$disk.img" "$scratch/fresh/$disk.img"; then
    echo "the keys left $disk.img as it was"
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  cat "$scratch/dosbox.out"
  exit 1
fi
echo "run-dos headless: console bytes and images as the hosted program's"
