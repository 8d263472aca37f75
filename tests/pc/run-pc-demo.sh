#!/usr/bin/env bash
# make run-pc: ZANTYPE.COM on the PC rig in this terminal, on the demo disks
# (0x80 with 16 entries, 0x81 with 4, both with the rig's boot code), the unit
# driver's stand-in at D:. The disks stay in BUILD/pcdemo/ from run to run
# (delete the folder for fresh ones); the stand-in's events, the restart
# and the partition that booted go to BUILD/pcdemo/run/events.
#
#   run-pc-demo.sh BUILD [--dir DIR] [--timeout SECONDS]
set -euo pipefail

usage() {
  echo "usage: run-pc-demo.sh BUILD [--dir DIR] [--timeout SECONDS]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
build=$(realpath "$1")
shift
dir=$build/pcdemo
bound=()
while [ $# -gt 0 ]; do
  case $1 in
  --dir) [ $# -ge 2 ] || usage; dir=$2; shift ;;
  --timeout) [ $# -ge 2 ] || usage; bound=(--timeout "$2"); shift ;;
  *) usage ;;
  esac
  shift
done
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if [ ! -f "$build/make_demo_images" ]; then
  echo "run-pc: $build/make_demo_images is missing: build first (make build)" >&2
  exit 1
fi
mkdir -p "$dir"
if [ ! -f "$dir/hd0.img" ] || [ ! -f "$dir/hd1.img" ]; then
  "$build/make_demo_images" "$dir" >/dev/null
  bash "$here/make-pc-disk.sh" --build "$build" "$dir/hd0.img" "$dir/hd1.img"
fi
# Said before the serial console takes the terminal: in raw mode Ctrl-C is
# a key of the PC, so the way out must be known beforehand.
echo "run-pc: ZANTYPE.COM on a PC BIOS in this terminal. RETURN leaves, and the machine powers off;"
echo "run-pc: after a ZAN move it restarts and shows the partition that booted. Ctrl-C is a key here."
echo "run-pc: the events of the run go to $dir/run/events."
exec bash "$here/run-pc.sh" --terminal --build "$build" "${bound[@]}" --unit D \
  --out "$dir/run" "$dir/hd0.img" "$dir/hd1.img"
