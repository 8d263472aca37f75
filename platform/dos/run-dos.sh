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
#   run-dos.sh --check-display
#       only whether DOSBox can open its window here (make run-dos asks this
#       before it builds anything)
set -euo pipefail

usage() {
  echo "usage: run-dos.sh BUILD [--headless --keys FILE --dir DIR] | --check-display" >&2
  exit 2
}

# Why no window can open here, or nothing. DOSBox draws through X (on a
# Wayland desktop through its X server, which sets DISPLAY); without one it
# would fall back to drawing text art into the terminal.
display_problem() {
  if [ -z "${DISPLAY:-}" ]; then
    if [ -n "${WAYLAND_DISPLAY:-}" ]; then
      echo "WAYLAND_DISPLAY is set but DISPLAY is not, and DOSBox needs an X display"
    else
      echo "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"
    fi
    return
  fi
  if command -v xdpyinfo >/dev/null; then
    xdpyinfo >/dev/null 2>&1 || echo "the display DISPLAY=$DISPLAY cannot be opened"
    return
  fi
  # [host]:number[.screen]: a local server listens on its socket, a remote
  # one (an ssh forwarding too) on TCP port 6000 + number.
  local host=${DISPLAY%:*} number=${DISPLAY##*:}
  number=${number%%.*}
  if ! [[ $number =~ ^[0-9]+$ ]]; then
    echo "DISPLAY=$DISPLAY names no display"
  elif [ -z "$host" ] || [ "$host" = unix ]; then
    [ -S "/tmp/.X11-unix/X$number" ] ||
      echo "the display DISPLAY=$DISPLAY cannot be opened (no /tmp/.X11-unix/X$number)"
  elif ! timeout 3 bash -c "exec 3<>/dev/tcp/$host/$((6000 + number))" 2>/dev/null; then
    echo "the display DISPLAY=$DISPLAY cannot be opened (nothing answers at $host)"
  fi
}

refuse_without_display() {
  local problem
  problem=$(display_problem)
  [ -z "$problem" ] && return 0
  cat >&2 <<EOT
run-dos: $problem. DOSBox needs a window; the ways in without one:
  make run     the same editor (the hosted program) in this terminal
  make run-pc  ZANTYPE.COM on a PC BIOS (QEMU) in this terminal
  platform/dos/run-dos.sh build --headless --keys FILE --dir DIR
               ZANTYPE.COM in DOSBox without a window: keys from FILE, the
               console bytes in DIR/OUT.TXT
EOT
  exit 1
}

[ $# -ge 1 ] || usage
if [ "$1" = --check-display ]; then
  [ $# -eq 1 ] || usage
  refuse_without_display
  exit 0
fi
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

[ "$headless" = 1 ] || refuse_without_display
if ! command -v dosbox >/dev/null; then
  echo "run-dos: dosbox is not installed (tools/install-deps.sh installs it)" >&2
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
