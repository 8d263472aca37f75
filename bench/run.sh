#!/usr/bin/env bash
# make bench: the hosted program side by side with the least a process can
# do for its start (the floor program) and with fdisk and sfdisk doing the
# same jobs, all in one run: a start that leaves at once, --list of both
# disks, --set with one change; wall and CPU time, page faults,
# instructions and system calls. Then the console writes of a listing
# redraw, the cost of the screen the console keeps on a terminal, and the
# sizes of both programs. bench/README.md explains the tables.
# It prints figures only; nothing here fails on a figure.
#
#   BENCH_RUNS=N     timed runs of each command (default 50)
#   ZANTYPE=PATH     the hosted program (default build/zantype)
#   ZANTYPE_COM=PATH the DOS program (default build/ZANTYPE.COM)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${BENCH_RUNS:-50}
hosted=${ZANTYPE:-$root/build/zantype}
glibc_build=$root/build/platform/posix/zantype_glibc
com=${ZANTYPE_COM:-$root/build/ZANTYPE.COM}
out=$root/build-bench
work=$out/work
com_budget=6144 # bytes: ZANTYPE.COM stays within 6 KiB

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
for tool in bench_images run_timed redraw_count screen_image_cost floor_program lock_prober; do
  if [ ! -x "$tools/$tool" ]; then
    echo "bench: $tools/$tool is not built (make build)"
    exit 1
  fi
done
floor=$tools/floor_program

# --- the disks -----------------------------------------------------------------
# Disk 0x80: 16 entries, entries 1-4 a standard table of a 64 MiB disk that
# fdisk and sfdisk read too; disk 0x81: 16 entries. 32 partitions.
"$tools/bench_images" "$work" || exit 1
hd0=$work/hd0.img
hd1=$work/hd1.img
# The disks are sound: a run that warned of them would measure its
# warnings too.
if warned=$("$hosted" --list "$hd0" "$hd1" 2>&1 >/dev/null) && [ -n "$warned" ]; then
  echo "bench: the benchmark disks give warnings (bench_images):"
  echo "$warned"
  exit 1
fi
printf '\r' >"$work/leave.keys" # RETURN at the first prompt: leave at once
# --set and sfdisk --part-type change copies in place, toggling the change
# (2=w, then 2=r): each run finds the image as the run before left it, its
# pages written to the disk. The copies are written and synced once here.
set0=$work/set0.img
set1=$work/set1.img
cp "$hd0" "$set0" && cp "$hd1" "$set1" && cp "$hd0" "$work/part0.img" && sync
# Another program's write of the image right before the start: a fresh
# copy (cp) whose pages are not yet on the disk, which the run's fsync
# writes too.
after0=$work/after0.img
after1=$work/after1.img
# Loop devices (root): one over a copy alone, one over a copy under
# lock_prober, which holds a shared lock back to back as udev does while
# it probes.
loop_of() { # FILE -> a loop device over it, or nothing
  [ "$(id -u)" = 0 ] && has losetup && losetup --find --show "$1" 2>/dev/null
}
cp "$hd0" "$work/loop0.img" && cp "$hd1" "$work/loop1.img" && cp "$hd0" "$work/loop2.img" &&
  cp "$hd1" "$work/loop3.img" && sync
plain_loop=$(loop_of "$work/loop0.img")
probed_loop=$(loop_of "$work/loop2.img")
trap 'for l in $plain_loop $probed_loop; do losetup --detach "$l"; done' EXIT

# Every measured command: a name, the file on its standard input, the files
# copied afresh before each run (FROM TO ...), and the command. The glibc
# build of the same sources is measured where the tests built it. Each
# command belongs to the group set before it was added; the groups are
# timed apart (below).
names=() inputs=() freshes=() commands=() groups=()
group=start
add() { # NAME INPUT FRESH COMMAND...
  names+=("$1")
  inputs+=("$2")
  freshes+=("$3")
  groups+=("$group")
  shift 3
  commands+=("$(printf '%q ' "$@")")
}
add "zantype" "$work/leave.keys" "" "$hosted" --unit D "$hd0" "$hd1"
[ -x "$glibc_build" ] &&
  add "zantype on glibc" "$work/leave.keys" "" "$glibc_build" --unit D "$hd0" "$hd1"
add "floor program" /dev/null "" "$floor" "$hd0"
has fdisk && add "fdisk -l" /dev/null "" fdisk -l "$hd0"
add "/bin/true" /dev/null "" /bin/true
add "zantype --list" /dev/null "" "$hosted" --list "$hd0" "$hd1"
add "zantype --list --json" /dev/null "" "$hosted" --list --json "$hd0" "$hd1"
if has sfdisk; then
  add "sfdisk --json 0x80" /dev/null "" sfdisk --json "$hd0"
  add "sfdisk --json 0x81" /dev/null "" sfdisk --json "$hd1"
fi
group=waits # these wait for the disk (fsync) and sfdisk sleeps before it
# An entry "--alternate WORD OTHER" before the command: the argument WORD is
# OTHER in every other run (run_timed).
add "zantype --set" /dev/null "--alternate 2=w 2=r" "$hosted" --set 2=w "$set0" "$set1"
add "zantype --set, after cp" /dev/null "$hd0 $after0 $hd1 $after1" \
  "$hosted" --set 2=w "$after0" "$after1"
has sfdisk && add "sfdisk --part-type" /dev/null "--alternate 51 50" \
  sfdisk --part-type "$work/part0.img" 2 51
[ -n "$plain_loop" ] && add "zantype --set, loop" /dev/null "--alternate 2=w 2=r" \
  "$hosted" --set 2=w "$plain_loop" "$work/loop1.img"
group=probed # timed while lock_prober holds its loop device
[ -n "$probed_loop" ] && add "zantype --set, prober" /dev/null "--alternate 2=w 2=r" \
  "$hosted" --set 2=w "$probed_loop" "$work/loop3.img"
index_of() { # NAME -> its index, or nothing
  local i
  for i in "${!names[@]}"; do [ "${names[$i]}" = "$1" ] && echo "$i"; done
}

fresh_copies() { # INDEX: makes the command's fresh copies
  local -a f
  read -r -a f <<<"${freshes[$1]}"
  [ "${f[0]:-}" = --alternate ] && return
  local j
  for ((j = 0; j + 1 < ${#f[@]}; j += 2)); do cp "${f[$j]}" "${f[$((j + 1))]}"; done
}

back_again() { # INDEX: a command that alternates runs once more, with OTHER, to undo its run
  local -a f c
  read -r -a f <<<"${freshes[$1]}"
  [ "${f[0]:-}" = --alternate ] || return 0
  eval "c=(${commands[$1]})"
  local k
  for k in "${!c[@]}"; do [ "${c[$k]}" = "${f[1]}" ] && c[$k]=${f[2]}; done
  "${c[@]}" </dev/null >/dev/null 2>&1
}

# --- wall time, CPU time, page faults --------------------------------------------
# The commands of a group in turn, round by round (run_timed), output to
# /dev/null. The commands that wait for the disk are timed in rounds of
# their own: a process started in the milliseconds after such a wait runs
# slower (the processor wakes from idle), and in shared rounds that fell on
# whichever command came next, not on all alike.
timed=()
for g in start waits probed; do
  timed_args=() members=()
  for i in "${!names[@]}"; do
    [ "${groups[$i]}" = "$g" ] || continue
    [ ${#members[@]} -gt 0 ] && timed_args+=(::)
    members+=("$i")
    timed_args+=("${inputs[$i]}")
    read -r -a f <<<"${freshes[$i]}"
    if [ "${f[0]:-}" = --alternate ]; then
      timed_args+=("${f[@]}")
    else
      for ((j = 0; j + 1 < ${#f[@]}; j += 2)); do timed_args+=(--fresh "${f[$j]}" "${f[$((j + 1))]}"); done
    fi
    eval "timed_args+=(${commands[$i]})"
  done
  [ ${#members[@]} -gt 0 ] || continue
  prober=
  if [ "$g" = probed ]; then
    "$tools/lock_prober" "$probed_loop" >"$work/prober.out" &
    prober=$!
    until grep -q held "$work/prober.out" || ! kill -0 "$prober" 2>/dev/null; do sleep 0.01; done
  fi
  mapfile -t lines < <("$tools/run_timed" "$runs" "${timed_args[@]}")
  [ -n "$prober" ] && kill "$prober" && wait "$prober" 2>/dev/null
  for k in "${!members[@]}"; do timed[${members[$k]}]=${lines[$k]:-}; done
done

# --- instructions and system calls -------------------------------------------------
# Callgrind counts every instruction executed in user space, a dynamic
# loader's included; the count barely moves from run to run. strace counts
# every system call, execve included.
counts=() calls=()
for i in "${!names[@]}"; do
  eval "cmd=(${commands[$i]})"
  count= n=
  if has valgrind; then
    fresh_copies "$i"
    valgrind --tool=callgrind --callgrind-out-file="$work/$i.callgrind" "${cmd[@]}" \
      <"${inputs[$i]}" >/dev/null 2>&1 &&
      count=$(awk '/^summary:/ { print $2 }' "$work/$i.callgrind")
    back_again "$i"
  fi
  if has strace; then
    fresh_copies "$i"
    strace -f -o "$work/$i.strace" "${cmd[@]}" <"${inputs[$i]}" >"$work/$i.out" 2>/dev/null
    n=$(awk '!/^[0-9]* *(\+\+\+|---)/ { n++ } END { print n + 0 }' "$work/$i.strace")
    back_again "$i"
  fi
  counts+=("$count")
  calls+=("$n")
done

# --- the tables -------------------------------------------------------------------
ms() { [ -z "$1" ] && echo "-" || awk -v us="$1" 'BEGIN { printf "%.2f ms", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }
ratio3() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "" || b == 0) print "-"; else printf "%.3f", a / b }'; }
group() { [ -z "$1" ] && echo "n/a" || echo "$1" | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta'; }
field() { # INDEX FIELD(1 wall, 2 cpu, 3 faults, 4 failed, 5 fastest wall, 6 mean wall)
  [ -z "$1" ] && return
  awk -v f="$2" '{ print $f }' <<<"${timed[$1]}"
}
sum() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b == "") print ""; else print a + b }'; }

row() { # NAME WALL CPU FAULTS INSTRUCTIONS CALLS FAILED FASTEST_WALL
  local note=
  [ "${7:-0}" != 0 ] && note="  ($7 runs failed)"
  printf '%-22s %10s %10s %10s %7s %14s %6s%s\n' "$1" "$(ms "$2")" "$(ms "$8")" "$(ms "$3")" \
    "${4:--}" "$(group "$5")" "${6:--}" "$note"
}
header() {
  printf '%-22s %10s %10s %10s %7s %14s %6s\n' program wall fastest CPU faults instructions calls
}
show() { # INDEX
  row "${names[$1]}" "$(field "$1" 1)" "$(field "$1" 2)" "$(field "$1" 3)" "${counts[$1]}" \
    "${calls[$1]}" "$(field "$1" 4)" "$(field "$1" 5)"
}

z=$(index_of zantype)
fl=$(index_of "floor program")
fd=$(index_of "fdisk -l")
echo
echo "zantype benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -m), $(nproc) CPUs, median of $runs runs"
echo "disks: 0x80 16 entries (64 MiB, entries 1-4 a standard table), 0x81 16 entries; 32 partitions"
file "$hosted" 2>/dev/null | grep -q 'statically linked' && linked=static || linked=dynamic
echo "zantype: $linked"
echo
echo "Start to the drawn listing and leaving (zantype: both disks, RETURN on standard input;"
echo "the floor program and fdisk -l on the 0x80 image)"
header
for name in zantype "zantype on glibc" "floor program" "fdisk -l" /bin/true; do
  i=$(index_of "$name")
  [ -n "$i" ] && show "$i"
done
z_wall=$(field "$z" 1)
echo "  zantype: $(ratio "$z_wall" "$(field "$fl" 1)")x the floor's wall time (fastest runs:" \
  "$(ratio "$(field "$z" 5)" "$(field "$fl" 5)")x; target 1.5x)," \
  "$(ratio3 "${counts[$z]}" "${fd:+${counts[$fd]}}")x fdisk -l's instructions (target 0.05x)," \
  "${calls[$z]:--} system calls (target 60)"

echo
echo "--list of both disks, against sfdisk --json of each (sfdisk: the two runs added up)"
header
show "$(index_of "zantype --list")"
show "$(index_of "zantype --list --json")"
s0=$(index_of "sfdisk --json 0x80")
s1=$(index_of "sfdisk --json 0x81")
if [ -n "$s0" ] && [ -n "$s1" ]; then
  row "sfdisk --json, both" "$(sum "$(field "$s0" 1)" "$(field "$s1" 1)")" \
    "$(sum "$(field "$s0" 2)" "$(field "$s1" 2)")" "$(sum "$(field "$s0" 3)" "$(field "$s1" 3)")" \
    "$(sum "${counts[$s0]}" "${counts[$s1]}")" "$(sum "${calls[$s0]}" "${calls[$s1]}")" \
    "$(sum "$(field "$s0" 4)" "$(field "$s1" 4)")" "$(sum "$(field "$s0" 5)" "$(field "$s1" 5)")"
  zj=$(index_of "zantype --list --json")
  echo "  zantype --list --json: $(ratio3 "${counts[$zj]}" "$(sum "${counts[$s0]}" "${counts[$s1]}")")x" \
    "the instructions, $(ratio "$(field "$zj" 2)" "$(sum "$(field "$s0" 2)" "$(field "$s1" 2)")")x the CPU time"
fi

echo
echo "--set with one change (partition 2: 0x50 -> 0x51 and back, both sectors written) against"
echo "sfdisk --part-type (one sector), each changing its image in place; after cp: on a fresh"
echo "copy whose pages are not yet on the disk; sfdisk sleeps before its fsync, so CPU time, not"
echo "wall time, compares the work"
header
zs=$(index_of "zantype --set")
show "$zs"
show "$(index_of "zantype --set, after cp")"
ss=$(index_of "sfdisk --part-type")
if [ -n "$ss" ]; then
  show "$ss"
  echo "  zantype --set: $(ratio3 "${counts[$zs]}" "${counts[$ss]}")x the instructions," \
    "$(ratio "$(field "$zs" 2)" "$(field "$ss" 2)")x the CPU time"
fi

echo
echo "--set on a loop device, alone and while lock_prober takes a shared lock on it for 1 to"
echo "9 ms at a time, back to back, as udev does while it probes (mean: the lock waits are rare"
echo "and long; refused: runs that did not get the lock within the default --lock-wait)"
printf '%-22s %10s %10s %10s %8s\n' program mean wall fastest refused
for name in "zantype --set, loop" "zantype --set, prober"; do
  i=$(index_of "$name")
  if [ -z "$i" ]; then
    printf '%-22s not measured (needs root and a loop device)\n' "$name"
    continue
  fi
  printf '%-22s %10s %10s %10s %8s\n' "$name" "$(ms "$(field "$i" 6)")" "$(ms "$(field "$i" 1)")" \
    "$(ms "$(field "$i" 5)")" "$(field "$i" 4)"
done

# Paths of this machine stay out of the figures: the program as build/...,
# libraries and sources by their file name.
short_paths() { sed -E -e "s#$root/##g" -e 's#(^|[ [(])/[^ :()]*/#\1#g'; }

if [ -s "$work/$z.callgrind" ]; then
  echo
  echo "Where zantype's start-up instructions go (callgrind, by object)"
  awk -f bench/callgrind_by_object.awk "$work/$z.callgrind" | sort -rn | head -n 4 |
    while read -r count object; do
      share=$(awk -v c="$count" -v t="${counts[$z]}" 'BEGIN { printf "%.1f", 100 * c / t }')
      printf '  %12s  %5s%%  %s\n' "$(group "$count")" "$share" "$object"
    done | short_paths
  echo "Top functions"
  callgrind_annotate "$work/$z.callgrind" 2>/dev/null |
    awk '/file:function/ { on = 1; next } on && NF >= 3 && n < 5 { print "  " $0; n++ }' | short_paths
fi

if [ -s "$work/$z.strace" ]; then
  echo
  echo "zantype's system calls of the start-up run, by call"
  sed -E 's/^[0-9]+ +//; s/\(.*//' "$work/$z.strace" | grep -v '^\(+++\|---\)' | sort | uniq -c |
    sort -rn | awk '{ printf "  %4d %s\n", $1, $2 }' | paste -sd' ' | fold -s -w 100
  printf '  console bytes of the start-up run: %d\n' "$(stat -c %s "$work/$z.out")"
fi

# --- one listing redraw ---------------------------------------------------------
# Partition 2 (read-only) becomes write/read: the change writes both sectors
# (pwrite, fsync) and redraws all 32 rows, then the selection prompt returns
# and RETURN leaves. redraw_count takes the console writes after the last
# fsync that carry the listing's rows, from an strace of that run, on copies
# of the disks.
echo
echo "One full listing redraw (32 rows), console bytes and write calls"
redraw=
if has strace; then
  cp "$hd0" "$work/change0.img" && cp "$hd1" "$work/change1.img"
  printf '2\rW\r' >"$work/change.keys"
  if strace -o "$work/change.strace" -e trace=write,fsync -e signal=none -xx -s 65536 \
    "$hosted" --unit D "$work/change0.img" "$work/change1.img" <"$work/change.keys" >/dev/null; then
    redraw=$("$tools/redraw_count" "$work/change.strace")
  fi
fi
if [ -n "$redraw" ]; then
  read -r bytes writes rows <<<"$redraw"
  printf '  %d bytes in %d write calls, %d rows drawn\n' "$bytes" "$writes" "$rows"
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
  printf '  %.2f ns per console byte, %.2f us per screen of %d bytes\n' "$s_ns" "$s_us" "$s_bytes"
  printf '  the kept screen: %d bytes; drawn again: %d bytes in one write\n' "$s_size" "$s_repaint"
else
  echo "  not measured"
fi

echo
echo "Sizes"
if [ -f "$com" ]; then
  com_size=$(stat -c %s "$com")
  verdict="within budget"
  [ "$com_size" -gt "$com_budget" ] && verdict="over budget"
  printf '  ZANTYPE.COM        %7d bytes  budget %d (6 KiB): %s\n' "$com_size" "$com_budget" "$verdict"
else
  printf '  ZANTYPE.COM        not built  budget %d (6 KiB)\n' "$com_budget"
fi
if has strip; then
  strip -o "$work/zantype.stripped" "$hosted"
  printf '  zantype, stripped  %7d bytes  (as built %d)\n' "$(stat -c %s "$work/zantype.stripped")" \
    "$(stat -c %s "$hosted")"
  if [ -x "$glibc_build" ]; then
    strip -o "$work/glibc.stripped" "$glibc_build"
    printf '  zantype on glibc   %7d bytes  (stripped; dynamic)\n' "$(stat -c %s "$work/glibc.stripped")"
  fi
fi
exit 0
