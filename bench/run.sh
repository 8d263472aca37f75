#!/usr/bin/env bash
# make bench: start-up time, peak memory and instructions of the hosted
# program against fdisk -l and sfdisk --dump on the same disk image, the
# system calls and write calls of a start-up and of one listing redraw
# against fdisk -l's, the cost of the screen the console keeps on a
# terminal, and the sizes of both programs.
# It prints figures only; nothing here fails on a figure.
#
#   BENCH_RUNS=N     timed runs of each program (default 50)
#   ZANTYPE=PATH     the hosted program (default build/zantype)
#   ZANTYPE_COM=PATH the DOS program (default build/ZANTYPE.COM)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${BENCH_RUNS:-50}
hosted=${ZANTYPE:-$root/build/zantype}
com=${ZANTYPE_COM:-$root/build/ZANTYPE.COM}
out=$root/build-bench
work=$out/work
com_budget=5120 # bytes: ZANTYPE.COM stays within 5 KiB

PATH=$PATH:/usr/sbin:/sbin

# --- what the benchmark needs -------------------------------------------------
need=()
command -v sfdisk >/dev/null || need+=(fdisk)
command -v valgrind >/dev/null || need+=(valgrind)
command -v strace >/dev/null || need+=(strace)
command -v strip >/dev/null || need+=(binutils)
if [ ${#need[@]} -gt 0 ]; then
  echo "bench: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}"; } >/dev/null ||
    echo "bench: could not install ${need[*]}; their figures are left out"
fi
has() { command -v "$1" >/dev/null; }

if [ ! -x "$hosted" ]; then
  echo "bench: $hosted is not built (make build)"
  exit 1
fi

# --- helpers, built with the program (build/bench/) ---------------------------
tools=$root/build/bench
mkdir -p "$work"
for tool in bench_images run_timed redraw_count screen_image_cost; do
  if [ ! -x "$tools/$tool" ]; then
    echo "bench: $tools/$tool is not built (make build)"
    exit 1
  fi
done

# The hosted program linked statically: the same code without the dynamic
# loader, to tell loading from the program's own work. It links without the
# default libraries, so the static C library's unwinder (libgcc_eh) is named.
static=$out/static/zantype
if { cmake -S . -B "$out/static" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_EXE_LINKER_FLAGS=-static \
  "-DCMAKE_CXX_STANDARD_LIBRARIES=-Wl,--start-group -lc -lgcc -lgcc_eh -Wl,--end-group" &&
  cmake --build "$out/static" --target zantype; } \
  >"$out/static-build.log" 2>&1; then
  :
else
  echo "bench: static link failed, see $out/static-build.log"
  static=
fi

# --- the disks -----------------------------------------------------------------
# Disk 0x80: 16 entries, entries 1-4 a standard table of a 64 MiB disk that
# fdisk and sfdisk read too; disk 0x81: 16 entries. 32 partitions.
"$tools/bench_images" "$work" || exit 1
hd0=$work/hd0.img
hd1=$work/hd1.img
printf '\r' >"$work/leave.keys" # RETURN at the first prompt: leave at once
zantype_cmd=("$hosted" --unit D "$hd0" "$hd1")

# --- wall time and peak resident size -------------------------------------------
# All programs in turn, round by round, with output to /dev/null; /bin/true
# is the floor of creating and ending a process on this machine.
names=(zantype)
cmds=("$work/leave.keys" "${zantype_cmd[@]}")
if [ -n "$static" ]; then
  names+=("zantype, static")
  cmds+=(:: "$work/leave.keys" "$static" --unit D "$hd0" "$hd1")
fi
if has fdisk; then
  names+=("fdisk -l")
  cmds+=(:: /dev/null fdisk -l "$hd0")
fi
if has sfdisk; then
  names+=("sfdisk --dump")
  cmds+=(:: /dev/null sfdisk --dump "$hd0")
fi
names+=("/bin/true")
cmds+=(:: /dev/null /bin/true)
mapfile -t timed < <("$tools/run_timed" "$runs" "${cmds[@]}")

# --- instructions ---------------------------------------------------------------
# Callgrind counts every instruction executed in user space, the dynamic
# loader's included; the count barely moves from run to run.
instructions() { # INPUT PROFILE COMMAND...
  local input=$1 profile=$2
  shift 2
  has valgrind || return 0
  valgrind --tool=callgrind --callgrind-out-file="$profile" "$@" <"$input" >/dev/null 2>&1 &&
    awk '/^summary:/ { print $2 }' "$profile"
}
counts=()
for name in "${names[@]}"; do
  case $name in
  zantype) counts+=("$(instructions "$work/leave.keys" "$work/zantype.callgrind" "${zantype_cmd[@]}")") ;;
  "zantype, static") counts+=("$(instructions "$work/leave.keys" "$work/static.callgrind" "$static" --unit D "$hd0" "$hd1")") ;;
  "fdisk -l") counts+=("$(instructions /dev/null "$work/fdisk.callgrind" fdisk -l "$hd0")") ;;
  "sfdisk --dump") counts+=("$(instructions /dev/null "$work/sfdisk.callgrind" sfdisk --dump "$hd0")") ;;
  *) counts+=("$(instructions /dev/null "$work/true.callgrind" /bin/true)") ;;
  esac
done

# --- one listing redraw ---------------------------------------------------------
# Partition 2 (read-only) becomes write/read: the change writes both sectors
# (pwrite, fsync) and redraws all 32 rows, then the selection prompt returns
# and RETURN leaves. redraw_count takes the console writes after the last
# fsync that carry the listing's rows, from an strace of that run, on copies
# of the disks.
redraw=
z_calls=
f_calls=
if has strace; then
  cp "$hd0" "$work/change0.img" && cp "$hd1" "$work/change1.img"
  printf '2\rW\r' >"$work/change.keys"
  if strace -o "$work/change.strace" -e trace=write,fsync -e signal=none -xx -s 65536 \
    "$hosted" --unit D "$work/change0.img" "$work/change1.img" <"$work/change.keys" >/dev/null; then
    redraw=$("$tools/redraw_count" "$work/change.strace")
  fi
  # System calls of one run, output to a file: all of them, the write calls
  # among them, and those before the first key read (a read of descriptor 0).
  syscalls() { # INPUT TRACE OUTPUT COMMAND... -> CALLS WRITES WRITES_BEFORE_THE_FIRST_KEY_READ
    local input=$1 trace=$2 output=$3
    shift 3
    strace -o "$trace" "$@" <"$input" >"$output" 2>/dev/null
    awk '/^(\+\+\+|---)/ { next } { calls++ } /^write\(/ { writes++; if (!keyed) early++ }
      /^read\(0,/ { keyed = 1 } END { printf "%d %d %d\n", calls, writes, early }' "$trace"
  }
  read -r z_calls z_writes z_early < <(syscalls "$work/leave.keys" "$work/startup.strace" \
    "$work/startup.console" "${zantype_cmd[@]}")
  if has fdisk; then
    read -r f_calls f_writes _ < <(syscalls /dev/null "$work/fdisk.strace" "$work/fdisk.out" fdisk -l "$hd0")
  fi
fi

# --- the table ------------------------------------------------------------------
ms() { awk -v us="$1" 'BEGIN { printf "%.2f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }
group() { [ -z "$1" ] && echo "n/a" || echo "$1" | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta'; }

read -r z_wall z_rss z_failed <<<"${timed[0]}"
z_count=${counts[0]}
echo
echo "zantype benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -m), $(nproc) CPUs, median of $runs runs"
echo "disks: 0x80 16 entries (64 MiB, entries 1-4 a standard table), 0x81 16 entries; 32 partitions"
echo
echo "Start to the drawn listing and leaving (zantype: RETURN on standard input; others on the 0x80 image)"
echo "(zt/this: zantype's figure divided by that program's)"
printf '%-16s %10s %8s %11s %8s %14s %8s\n' program "wall" "zt/this" "max RSS" "zt/this" instructions "zt/this"
i=0
for name in "${names[@]}"; do
  read -r wall rss failed <<<"${timed[$i]}"
  count=${counts[$i]}
  note=
  [ "${failed:-0}" != 0 ] && note="  ($failed runs failed)"
  printf '%-16s %10s %8s %7s KiB %8s %14s %8s%s\n' "$name" "$(ms "$wall")" "$(ratio "$z_wall" "$wall")" \
    "$rss" "$(ratio "$z_rss" "$rss")" "$(group "$count")" "$(ratio "$z_count" "$count")" "$note"
  i=$((i + 1))
done

# Paths of this machine stay out of the figures: the program as build/...,
# libraries and sources by their file name.
short_paths() { sed -E -e "s#$root/##g" -e 's#(^|[ [(])/[^ :()]*/#\1#g'; }

if [ -s "$work/zantype.callgrind" ]; then
  echo
  echo "Where zantype's start-up instructions go (callgrind, by object)"
  awk -f bench/callgrind_by_object.awk "$work/zantype.callgrind" | sort -rn | head -n 4 |
    while read -r count object; do
      share=$(awk -v c="$count" -v t="$z_count" 'BEGIN { printf "%.1f", 100 * c / t }')
      printf '  %12s  %5s%%  %s\n' "$(group "$count")" "$share" "$object"
    done | short_paths
  echo "Top functions"
  callgrind_annotate "$work/zantype.callgrind" 2>/dev/null |
    awk '/file:function/ { on = 1; next } on && NF >= 3 && n < 5 { print "  " $0; n++ }' | short_paths
fi

if [ -n "$z_calls" ]; then
  [ -n "$redraw" ] && read -r redraw_bytes redraw_calls redraw_rows <<<"$redraw"
  echo
  echo "System calls of one run (strace, output to a file; zt/this: zantype's figure divided by fdisk -l's)"
  row() { printf '  %-38s %8s %9s %8s%s\n' "${1}" "${2:--}" "${3:--}" "$(ratio "$2" "$3")" "${4:-}"; }
  printf '  %-38s %8s %9s %8s\n' "" zantype "fdisk -l" zt/this
  row "system calls, start-up run" "$z_calls" "$f_calls"
  row "write calls, start-up run" "$z_writes" "$f_writes"
  row "  of them up to the first key read" "$z_early" ""
  row "write calls, one full redraw" "${redraw_calls:-}" "$f_writes" "  (fdisk -l: its whole listing)"
  printf '  zantype'"'"'s start-up run shows %d console bytes\n' "$(stat -c %s "$work/startup.console")"
fi

echo
echo "One full listing redraw (32 rows), console bytes and write calls"
if [ -n "$redraw" ]; then
  read -r bytes calls rows <<<"$redraw"
  printf '  %d bytes in %d write calls, %d rows drawn\n' "$bytes" "$calls" "$rows"
  [ "$rows" = 32 ] || echo "  (expected 32 rows: the trace did not show one whole redraw)"
else
  echo "  not measured (no strace)"
fi

# On a terminal every console byte also goes into the kept screen; the
# bytes of the 32-partition start-up screen, fed again and again.
echo
echo "The screen kept on a terminal (the 32-partition start-up screen fed 2000 times)"
"$hosted" --unit D "$hd0" "$hd1" <"$work/leave.keys" >"$work/screen.bytes" 2>/dev/null
if read -r s_bytes s_ns s_us s_size s_repaint _ < <("$tools/screen_image_cost" "$work/screen.bytes" 2000); then
  printf '  %.2f ns per console byte, %.2f us per screen of %d bytes
' "$s_ns" "$s_us" "$s_bytes"
  printf '  the kept screen: %d bytes; drawn again: %d bytes in one write
' "$s_size" "$s_repaint"
else
  echo "  not measured"
fi

echo
echo "Sizes"
if [ -f "$com" ]; then
  com_size=$(stat -c %s "$com")
  verdict="within budget"
  [ "$com_size" -gt "$com_budget" ] && verdict="over budget"
  printf '  ZANTYPE.COM        %7d bytes  budget %d (5 KiB): %s\n' "$com_size" "$com_budget" "$verdict"
else
  printf '  ZANTYPE.COM        not built  budget %d (5 KiB)\n' "$com_budget"
fi
if has strip; then
  strip -o "$work/zantype.stripped" "$hosted"
  printf '  zantype, stripped  %7d bytes  (as built %d)\n' "$(stat -c %s "$work/zantype.stripped")" \
    "$(stat -c %s "$hosted")"
fi
if [ -n "$static" ] && has strip; then
  strip -o "$work/static.stripped" "$static"
  printf '  zantype, static    %7d bytes  (stripped)\n' "$(stat -c %s "$work/static.stripped")"
fi
exit 0
