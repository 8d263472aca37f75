#!/usr/bin/env bash
# One session of ZANTYPE.COM on a PC BIOS (SeaBIOS in QEMU, IDE disks), on
# the disk images in place.
#
#   run-pc.sh [--keys FILE | --console-keys FILE] [--unit LETTER] [--tail TEXT]
#             [--fail-writes 0x80|0x81] [--power-cut K] --out DIR HD0 [HD1]
#
# writes
#   DIR/console  the bytes of INT 21h AH=06h
#   DIR/events   "unit DRIVE MODE" for every mode switch, "write 0x8N" for
#                every INT 13h write of disk 0x80 or 0x81 as it goes to the
#                BIOS ("power-cut at write 0x8N" for the one the power was
#                cut before), "restart" when the
#                program restarted the machine, then the boot report of disk
#                0x80's rig boot code ("booted 0x80 entry N", "no active
#                entry", "N active entries")
#   DIR/status   the exit status, "restart", or "power-cut"
#   DIR/probes   "probe DRIVE" for every unit probe (INT 21h AX=4404h)
# and ends with 0; with 1 when the rig saw the program do something a DOS
# run must not (an undeclared DOS call, a return to the stand-in: named in
# DIR/events, DIR/status "fault") or the session did not end in time.
#
#   --keys FILE        standard input is this file of keys (none: an empty
#                      file; /dev/null: the NUL device)
#   --console-keys FILE  standard input is the console, and the keys of FILE
#                      come late: each is typed once the program waits for
#                      it (AH=07h, at the next clock tick) or has asked for
#                      the input status 3 times, which says 0 until then;
#                      a key asked for past the last fails the run
#   --unit LETTER      the unit driver answers at that drive letter
#   --tail TEXT        the command tail as DOS stores it, the blank after
#                      the program's name included (" /?")
#   --fail-writes D    every write of disk D fails at the IDE level
#   --power-cut K      the machine powers off in place of the K-th INT 13h
#                      write (AH=03h) of disk 0x80 or 0x81, before the BIOS
#                      sees it; a K past the run's last write cuts nothing
# Also:
#   --terminal         console on this terminal (keys from it too, RETURN
#                      leaves); the restart and boot report appear on the
#                      terminal and, after the stand-in's events, in
#                      DIR/events; no time limit unless --timeout is given
#   --boot             no program: the machine restarts at once, and the
#                      disks' boot report shows what they boot
#   --com FILE         the program (default BUILD/ZANTYPE.COM)
#   --build DIR        the build tree (default $ZANTYPE_BUILD, else build/
#                      of this checkout)
#   --timeout SECONDS  the bound of one run (default 60)
# ZANTYPE_PC_KEEP=1 keeps the floppy and the raw events line in a folder
# under $TMPDIR.
set -euo pipefail

usage() {
  echo "usage: run-pc.sh [--keys FILE | --console-keys FILE] [--unit LETTER] [--tail TEXT]" \
    "[--fail-writes 0x80|0x81] [--power-cut K] --out DIR HD0 [HD1]" >&2
  exit 2
}

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${ZANTYPE_BUILD:-$here/../../build}
keys=
console_keys=0
cut=0
unit=
tail=
fail=
out=
com=
terminal=0
boot=0
limit=
disks=()
while [ $# -gt 0 ]; do
  case $1 in
  --keys) [ $# -ge 2 ] || usage; keys=$2; console_keys=0; shift ;;
  --console-keys) [ $# -ge 2 ] || usage; keys=$2; console_keys=1; shift ;;
  --power-cut) [ $# -ge 2 ] || usage; cut=$2; shift ;;
  --unit) [ $# -ge 2 ] || usage; unit=${2^^}; shift ;;
  --tail) [ $# -ge 2 ] || usage; tail=$2; shift ;;
  --fail-writes) [ $# -ge 2 ] || usage; fail=$2; shift ;;
  --out) [ $# -ge 2 ] || usage; out=$2; shift ;;
  --com) [ $# -ge 2 ] || usage; com=$2; shift ;;
  --build) [ $# -ge 2 ] || usage; build=$2; shift ;;
  --timeout) [ $# -ge 2 ] || usage; limit=$2; shift ;;
  --terminal) terminal=1 ;;
  --boot) boot=1 ;;
  -*) usage ;;
  *) disks+=("$1") ;;
  esac
  shift
done
[ -n "$out" ] && [ ${#disks[@]} -ge 1 ] && [ ${#disks[@]} -le 2 ] || usage
[[ -z "$unit" || "$unit" =~ ^[A-Z]$ ]] || usage
[[ -z "$fail" || "$fail" = 0x80 || "$fail" = 0x81 ]] || usage
[[ "$cut" =~ ^[0-9]{1,5}$ && $((10#$cut)) -le 65535 ]] || usage
cut=$((10#$cut))
if [ "$console_keys" = 1 ] && [ "$keys" = /dev/null ]; then
  echo "run-pc: --console-keys needs a file of keys" >&2
  exit 2
fi
if [ -n "$fail" ] && [ $((fail)) -ge $((0x80 + ${#disks[@]})) ]; then
  echo "run-pc: --fail-writes $fail names a disk the run does not have" >&2
  exit 2
fi
[ ${#tail} -le 126 ] || { echo "run-pc: a command tail holds at most 126 characters" >&2; exit 2; }
com=${com:-$build/ZANTYPE.COM}
parts=$build/tests/pc
for file in "$com" "$parts/floppy_boot.bin" "$parts/dos_standin.bin"; do
  if [ ! -f "$file" ]; then
    echo "run-pc: $file is missing: build first (make build)" >&2
    exit 2
  fi
done
for d in "${disks[@]}"; do
  [ -f "$d" ] || { echo "run-pc: no disk image $d" >&2; exit 2; }
done
command -v qemu-system-i386 >/dev/null ||
  { echo "run-pc: qemu-system-i386 is missing (tools/install-deps.sh installs it)" >&2; exit 2; }

mkdir -p "$out"
rm -f "$out/console" "$out/events" "$out/status" "$out/probes"
if [ -n "${ZANTYPE_PC_KEEP:-}" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/zantype-run-pc-XXXXXX")
else
  # shellcheck source=tests/support/scratch.sh
  source "$here/../support/scratch.sh"
  work=$(make_scratch run-pc)
  trap 'remove_scratch "$work"' EXIT
fi

# The floppy: boot sector, the run's header, the stand-in, the program,
# the keys, each from a sector boundary.
mode=0 # a file of keys
keys_file=$work/keys
if [ "$terminal" = 1 ]; then
  mode=2
  : >"$keys_file"
elif [ "$boot" = 1 ]; then
  mode=3
  : >"$keys_file"
elif [ "$console_keys" = 1 ]; then
  mode=4
  cp "$keys" "$keys_file"
elif [ "$keys" = /dev/null ]; then
  mode=1
  : >"$keys_file"
elif [ -n "$keys" ]; then
  cp "$keys" "$keys_file"
else
  : >"$keys_file"
fi
sectors() { echo $((($(stat -c %s "$1") + 511) / 512)); }
com_bytes=$(stat -c %s "$com")
keys_bytes=$(stat -c %s "$keys_file")
[ "$com_bytes" -le 65279 ] || { echo "run-pc: $com is too big for a .COM" >&2; exit 2; }
[ "$keys_bytes" -le 32768 ] || { echo "run-pc: at most 32 KiB of keys" >&2; exit 2; }
standin_sectors=$(sectors "$parts/dos_standin.bin")
com_sector=$((1 + standin_sectors))
keys_sector=$((com_sector + $(sectors "$com")))
loaded=$((keys_sector + $(sectors "$keys_file")))

le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8)))"; }
byte() { printf "\\x$(printf %02x "$1")"; }
put() { dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
at_sector() { dd of="$floppy" bs=512 seek="$2" conv=notrunc status=none <"$1"; }

header=$work/header
head -c 512 /dev/zero >"$header"
{
  printf 'ZTRG'
  le16 "$loaded"
  le16 "$com_sector"
  le16 "$com_bytes"
  le16 "$keys_sector"
  le16 "$keys_bytes"
  if [ -n "$unit" ]; then byte "$(printf %d "'$unit")"; else byte 0; fi
  byte "$mode"
  le16 "$cut"
} | put "$header" 0
{
  byte "${#tail}"
  printf '%s\r' "$tail"
} | put "$header" 128

floppy=$work/floppy.img
truncate -s 1474560 "$floppy"
at_sector "$parts/floppy_boot.bin" 0
at_sector "$header" 1
at_sector "$parts/dos_standin.bin" 2
at_sector "$com" $((1 + com_sector))
at_sector "$keys_file" $((1 + keys_sector))

# Disk 0x80 is the first IDE disk, 0x81 the second. A failing disk goes
# through QEMU's blkdebug driver, which makes every write fail with EIO:
# the IDE controller reports it, and the BIOS returns its own status.
printf '[inject-error]\nevent = "pwritev"\nerrno = "5"\n' >"$work/fail-writes.conf"
drives=()
for i in "${!disks[@]}"; do
  path=$(realpath "${disks[$i]}")
  path=${path//,/,,}
  number=$((0x80 + i))
  if [ -n "$fail" ] && [ $((fail)) = "$number" ]; then
    path=blkdebug:$work/fail-writes.conf:$path
  fi
  drives+=(-drive "file=$path,if=ide,format=raw,index=$i")
done

qemu=(qemu-system-i386 -nodefaults -cpu 486 -m 8 -display none -monitor none -no-reboot
  -device isa-debug-exit,iobase=0xf4,iosize=1
  -drive "file=$floppy,if=floppy,format=raw" "${drives[@]}" -boot a)
raw=$work/serial
if [ "$terminal" = 1 ]; then
  # QEMU puts the terminal in raw mode (Ctrl-C is a key, as on DOS) and
  # restores it when it ends.
  bound=()
  [ -z "$limit" ] || bound=(timeout --foreground "$limit")
  # The terminal's bytes go to a log too: after a restart the program is
  # gone, and what COM1 says from "restart" on is the boot report.
  "${bound[@]}" "${qemu[@]}" -chardev "stdio,id=term,signal=off,logfile=$work/terminal" \
    -serial chardev:term -debugcon "file:$raw" && qemu_status=0 || qemu_status=$?
  # "restart" ends a line that the screen's last row may have begun.
  touch "$work/terminal"
  tr -d '\r' <"$work/terminal" | awk 'seen { print } !seen && /restart$/ { seen = 1; print "restart" }' \
    >>"$raw"
else
  limit=${limit:-60}
  timeout "$limit" "${qemu[@]}" -serial "file:$raw" -debugcon "file:$out/console" \
    </dev/null && qemu_status=0 || qemu_status=$?
fi
touch "$raw" "$out/console"

# The events line: the status and the probes go to files of their own.
tr -d '\r' <"$raw" | grep -v -e '^status ' -e '^probe ' >"$out/events" || true
tr -d '\r' <"$raw" | grep -e '^probe ' >"$out/probes" || true
status=$(tr -d '\r' <"$raw" | sed -n 's/^status //p')
if [ "$qemu_status" = 3 ]; then
  status=fault
elif [ "$qemu_status" = 5 ]; then
  status=power-cut
elif [ -z "$status" ] && grep -qx restart "$out/events"; then
  status=restart
elif [ -z "$status" ] && [ "$terminal" = 1 ] && [ "$qemu_status" = 1 ]; then
  status=restart # the restart and the boot report went to the terminal
fi
echo "${status:-none}" >"$out/status"
if [ "$qemu_status" = 124 ]; then
  echo "run-pc: the session did not end within $limit s" >&2
  exit 1
fi
if [ "$status" = fault ] || [ -z "$status" ] ||
  { [ "$qemu_status" != 1 ] && [ "$status" != power-cut ]; }; then
  echo "run-pc: the run failed (QEMU status $qemu_status, status ${status:-none}):" >&2
  cat "$out/events" >&2
  exit 1
fi
