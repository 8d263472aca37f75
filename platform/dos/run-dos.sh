#!/usr/bin/env bash
# ZANTYPE.COM in DOSBox on the demo disks (0x80 with 16 entries, 0x81 with 4,
# each 6 cylinders: DOSBox takes smaller images for floppies), with the unit
# driver's stand-in UNITDBL resident at D:.
#
#   run-dos.sh BUILD
#       in a DOSBox window; the disks stay in BUILD/dosdemo/ from run to run
#       (delete the folder for fresh ones)
#   run-dos.sh BUILD --headless --keys FILE --dir DIR
#       the same set-up without a window, on fresh disks in DIR: ZANTYPE's
#       standard input comes from FILE, its console bytes go to DIR/OUT.TXT,
#       then the stand-in's record to DIR/RECORD.TXT (unless a restart ended
#       DOSBox first)
set -euo pipefail

usage() {
  echo "usage: run-dos.sh BUILD [--headless --keys FILE --dir DIR]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
build=$(realpath "$1")
shift
headless=0
keys=
dir=$build/dosdemo
while [ $# -gt 0 ]; do
  case $1 in
  --headless) headless=1 ;;
  --keys) [ $# -ge 2 ] || usage; keys=$(realpath "$2"); shift ;;
  --dir) [ $# -ge 2 ] || usage; dir=$2; shift ;;
  *) usage ;;
  esac
  shift
done
if [ "$headless" = 1 ] && [ -z "$keys" ]; then
  usage
fi

if [ "$headless" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-dos: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), and DOSBox" \
    "needs a window. On a text terminal, make run starts the hosted program." >&2
  exit 1
fi
if ! command -v dosbox >/dev/null; then
  echo "run-dos: dosbox is not installed (tests/install-deps.sh installs it)" >&2
  exit 1
fi
for file in "$build/ZANTYPE.COM" "$build/tests/dos/UNITDBL.COM" "$build/make_demo_images"; do
  if [ ! -f "$file" ]; then
    echo "run-dos: $file is missing: build first (make build)" >&2
    exit 1
  fi
done

# DIR is drive C: and holds the disk images beside the programs.
mkdir -p "$dir"
dir=$(realpath "$dir")
if [ "$headless" = 1 ] || [ ! -f "$dir/hd0.img" ]; then
  "$build/make_demo_images" --cylinders 6 "$dir"
fi
cp "$build/ZANTYPE.COM" "$build/tests/dos/UNITDBL.COM" "$dir/"

geometry="-size 512,63,16,6 -t hdd -fs none"
# Paths relative to DIR, where DOSBox starts: no blank of a path can split a
# DOSBox command.
commands=(-c "mount c ." -c "imgmount 2 hd0.img $geometry" -c "imgmount 3 hd1.img $geometry"
  -c "c:" -c "UNITDBL D")
cd "$dir"
if [ "$headless" = 0 ]; then
  exec dosbox "${commands[@]}" -c "ZANTYPE"
fi

cp "$keys" KEYS.TXT
rm -f OUT.TXT RECORD.TXT
# Its own settings and home, so that nothing of the user's is read or
# written: as fast as the host allows, no window, no sound.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zantype-run-dos-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
printf '[cpu]\ncycles=max\n' >"$scratch/dosbox.conf"
HOME=$scratch SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 120 dosbox -conf "$scratch/dosbox.conf" "${commands[@]}" \
  -c "ZANTYPE < KEYS.TXT > OUT.TXT" -c "UNITDBL > RECORD.TXT" -c "exit"
