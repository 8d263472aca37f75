#!/usr/bin/env bash
# make run-pc's set-up (tests/pc/run-pc-demo.sh) with the keys from a pipe
# instead of the terminal: a ZAN move to partition 3 restarts the machine
# into entry 3 of disk 0x80, with the editor's screen before it; then
# RETURN alone on the disks as they are now leaves with status 0.
#   run_pc_demo_test.sh BUILD SOURCE
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zantype-run-pc-demo-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
demo=$source/tests/pc/run-pc-demo.sh

printf '3\rDR\r' | bash "$demo" "$build" --dir "$scratch/pcdemo" --timeout 60 >"$scratch/move"
grep -q 'Aendern des Partition-Typs' "$scratch/move"
tail -c 200 "$scratch/move" | tr -d '\r' | grep -qx 'booted 0x80 entry 3'
[ "$(cat "$scratch/pcdemo/run/status")" = restart ]

printf '\r' | bash "$demo" "$build" --dir "$scratch/pcdemo" --timeout 60 >"$scratch/leave"
grep -q 'Aendern des Partition-Typs' "$scratch/leave"
! grep -q 'booted' "$scratch/leave"
[ "$(cat "$scratch/pcdemo/run/status")" = 0 ]
echo "run-pc-demo: the move booted entry 3, RETURN left with status 0"
