#!/usr/bin/env bash
# make run-pc's set-up (tests/pc/run-pc-demo.sh) with the keys from a pipe
# instead of the terminal: a ZAN move to partition 3 restarts the machine
# into entry 3 of disk 0x80, with the editor's screen before it, and the
# events file keeps the writes, the restart and the entry that booted; then
# RETURN alone on the disks as they are now leaves with status 0. Before
# the screen, the demo says how to leave.
#   run_pc_demo_test.sh BUILD SOURCE
set -euo pipefail
build=$1
source=$2
# shellcheck source=tests/support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/scratch.sh"
scratch=$(make_scratch run-pc-demo)
trap 'remove_scratch "$scratch"' EXIT
demo=$source/tests/pc/run-pc-demo.sh

events=$scratch/pcdemo/run/events
printf '3\rDR\r' | bash "$demo" "$build" --dir "$scratch/pcdemo" --timeout 60 >"$scratch/move"
grep -q 'Aendern des Partition-Typs' "$scratch/move"
tail -c 200 "$scratch/move" | tr -d '\r' | grep -qx 'booted 0x80 entry 3'
[ "$(cat "$scratch/pcdemo/run/status")" = restart ]
# The way out, in the lines before the console's first byte (ESC).
before=$(sed '/\x1b/,$d' "$scratch/move")
grep -q 'RETURN leaves, and the machine powers off' <<<"$before" ||
  { echo "the demo does not say how to leave before the screen: $before"; exit 1; }
grep -qx 'write 0x80' "$events" || { echo "no write of disk 0x80 in the events:"; cat "$events"; exit 1; }
[ "$(tail -n 2 "$events")" = $'restart\nbooted 0x80 entry 3' ] ||
  { echo "the events do not end with the restart and the entry that booted:"; cat "$events"; exit 1; }

printf '\r' | bash "$demo" "$build" --dir "$scratch/pcdemo" --timeout 60 >"$scratch/leave"
grep -q 'Aendern des Partition-Typs' "$scratch/leave"
! grep -q 'booted' "$scratch/leave"
[ "$(cat "$scratch/pcdemo/run/status")" = 0 ]
# This run's events alone: no write, no restart.
[ ! -s "$events" ] || { echo "events of a run that only left:"; cat "$events"; exit 1; }
echo "run-pc-demo: the move booted entry 3 (in its events too), RETURN left with status 0"
