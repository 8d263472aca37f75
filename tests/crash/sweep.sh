#!/usr/bin/env bash
# sweep.sh BUILD_DIR [SESSION...]: a crash at every system call of whole
# sessions of BUILD_DIR/zantype, and a failed write at every call that
# writes. SESSION is one of
#   set    --set 3=zan --demote-to r --set 17=r with --backup and --log, on
#          copies of the demo images (both disks change);
#   keyed  the editor with the keys 3 RETURN D R RETURN from a file and
#          --log: the ZAN move is written at leaving, then the restart;
#   loop   the session of "set" on two loop devices over copies of the
#          images (root and the loop driver; skipped, saying why, without);
# all three when none is named.
#
# Each session is traced once; every (call name, count) of that trace is a
# kill point: the session runs again afresh, on fresh copies of the images,
# killed (SIGKILL) on entering that call. strace's when=K counts each call
# name on its own, so the K-th call of that name is the point. The same
# session runs again with EIO at each call that writes (writes, syncs,
# creating opens, renames, links, unlinks, a block device's buffer flush).
# After each run:
#   - each disk holds all 512 bytes of its old sector 0 or of its new one
#     (what the same session leaves without faults);
#   - disk 0x80 has exactly one active entry among entries 1 to 4;
#   - each backup file is absent, or 512 bytes equal to the old sector
#     under its final name PREFIX-0x8N.bin (any other file left in the
#     backup folder is listed, not counted as a failure);
#   - every log line starts with the time and the process id, and the log
#     says "write 0x8N ok" only for a disk that holds its new sector, and
#     "restart" only when every disk does;
#   - with EIO, the exit status is not 0 when a disk misses its new sector.
# It prints "N of M kill points survived" (and the same for EIO) per
# session with each failing point and what was wrong; status 0 when every
# point survived, 1 when one did not, 77 when every session asked for was
# skipped.
set -uo pipefail

# The runs of one point, in a worker of the pool: --point SPEC, with the
# session's folder and mode in the environment.
if [ "${1:-}" = --point ]; then
  worker=1
  shift
else
  worker=0
  if [ $# -lt 1 ] || [ ! -x "$1/zantype" ] || [ ! -x "$1/make_demo_images" ]; then
    echo "usage: $0 BUILD_DIR [set|keyed|loop ...]  (BUILD_DIR holds zantype and make_demo_images)" >&2
    exit 2
  fi
  build=$(realpath "$1")
  shift
  sessions=("$@")
  [ ${#sessions[@]} -gt 0 ] || sessions=(set keyed loop)
  for s in "${sessions[@]}"; do
    case $s in
    set | keyed | loop) ;;
    *)
      echo "$0: no session '$s' (set, keyed, loop)" >&2
      exit 2
      ;;
    esac
  done
  command -v strace >/dev/null || {
    echo "strace is missing: tools/install-deps.sh installs it" >&2
    exit 1
  }
fi
PATH=$PATH:/usr/sbin:/sbin

# The loop devices are held by this process and go with it however it ends
# (loop_device.sh). The main process's scratch folder goes on every exit;
# after a SIGKILL, with the next test that makes one (scratch.sh).
support=$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)
# shellcheck source=tests/support/loop_device.sh
source "$support/loop_device.sh"
# shellcheck source=tests/support/scratch.sh
source "$support/scratch.sh"
scratch=
# shellcheck disable=SC2317 # run by the trap
cleanup() {
  [ -z "$scratch" ] || remove_scratch "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Generous: a busy machine may take seconds for a run that takes 20 ms.
run_timeout=120
# Runs at once: each run is short, most of its time strace's own.
pool=4

# The calls that write, by name; an ioctl writes when it flushes a block
# device's buffers, an open when it may create a file.
write_calls=' pwrite64 pwritev pwritev2 write writev fsync fdatasync sync_file_range syncfs
  ftruncate fallocate rename renameat renameat2 link linkat unlink unlinkat '

# The session's command line on disks $1 and $2, into `args`; its standard
# input into `input`.
session_command() {
  case $session in
  set | loop)
    args=(--set "3=zan" --demote-to r --set "17=r" --backup bk/before --log events.log "$1" "$2")
    input=/dev/null
    ;;
  keyed)
    args=(--log events.log "$1" "$2")
    input=$work/keys
    ;;
  esac
}

# Runs the session in folder $1 (fresh copies of the images, an empty
# backup folder) under strace with the options after it; its exit status
# into `status`. For the loop session the devices are detached again before
# this returns, and the image files then hold what the devices held.
run_session() {
  local dir=$1
  shift
  cp "$work/old/hd0.img" "$work/old/hd1.img" "$dir/"
  mkdir -p "$dir/bk"
  local d0=hd0.img d1=hd1.img dev
  if [ "$session" = loop ]; then
    if hold_loop_device "$dir/hd0.img"; then
      d0=$dev
    else
      status=setup
      return
    fi
    if hold_loop_device "$dir/hd1.img"; then
      d1=$dev
    else
      release_loop_devices
      status=setup
      return
    fi
  fi
  session_command "$d0" "$d1"
  # The subshell's own stderr is dropped: it would tell each kill. The
  # program does not inherit the descriptors that hold the devices.
  (
    release_loop_devices
    cd "$dir" && timeout -k 10 "$run_timeout" strace -f "$@" -- "$build/zantype" "${args[@]}" \
      <"$input" >out 2>err
  ) 2>/dev/null
  status=$?
  if [ "$session" = loop ]; then
    blockdev --flushbufs "$d0" "$d1" 2>/dev/null
    release_loop_devices
  fi
}

# Offsets (hex) where the first 512 bytes of $1 and of $2 differ.
differing() {
  cmp -l <(head -c 512 "$1") <(head -c 512 "$2") 2>/dev/null |
    awk '{ printf "%s0x%x", (NR > 1 ? " " : ""), $1 - 1 }'
}

# The checks after a run in folder $1 in mode $2 (kill or eio), exit status
# $3: one line per failure ("FAIL ...") or remark ("note ...") on standard
# output.
check_run() {
  local dir=$1 mode=$2 status=$3 n state=() missing=0
  for n in 0 1; do
    local disk=$dir/hd$n.img
    if cmp -s -n 512 "$disk" "$work/new/hd$n.img"; then
      state[n]=new
    elif cmp -s -n 512 "$disk" "$work/old/hd$n.img"; then
      state[n]=old
      missing=1
    else
      state[n]=torn
      missing=1
      echo "FAIL disk 0x8$n holds neither its old nor its new sector 0 (differs from the old at" \
        "$(differing "$disk" "$work/old/hd$n.img"), from the new at" \
        "$(differing "$disk" "$work/new/hd$n.img"))"
    fi
  done
  # The boot indicators of entries 1 to 4 at 0x1BE, 0x1CE, 0x1DE, 0x1EE.
  local active
  active=$(od -An -v -tu1 -j 446 -N 64 "$dir/hd0.img" |
    awk '{ for (i = 1; i <= NF; i++) if (k++ % 16 == 0 && $i != 0) n++ } END { print n + 0 }')
  [ "$active" = 1 ] || echo "FAIL disk 0x80 has $active active entries among entries 1 to 4"
  if [ "$session" != keyed ]; then
    local f
    for n in 0 1; do
      f=$dir/bk/before-0x8$n.bin
      [ -e "$f" ] || continue
      local size
      size=$(stat -c %s "$f")
      if [ "$size" != 512 ]; then
        echo "FAIL backup before-0x8$n.bin holds $size bytes, not 512"
      elif ! cmp -s "$f" "$work/old/hd$n.img" -n 512; then
        echo "FAIL backup before-0x8$n.bin differs from the old sector at" \
          "$(differing "$f" "$work/old/hd$n.img")"
      fi
    done
    for f in "$dir"/bk/* "$dir"/bk/.[!.]*; do
      [ -e "$f" ] || continue
      case ${f##*/} in
      before-0x80.bin | before-0x81.bin) ;;
      *) echo "note left in the backup folder: ${f##*/} ($(stat -c %s "$f") bytes)" ;;
      esac
    done
  fi
  if [ -e "$dir/events.log" ]; then
    # Each line: the time in UTC, the process id, the event.
    local stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z [1-9][0-9]* '
    if grep -qvxE "$stamp.+" "$dir/events.log"; then
      echo "FAIL a log line without its time and process id:" \
        "$(grep -vxE "$stamp.+" "$dir/events.log" | head -n 1)"
    fi
    for n in 0 1; do
      if grep -qxE "${stamp}write 0x8$n ok" "$dir/events.log" && [ "${state[n]}" != new ]; then
        echo "FAIL the log says write 0x8$n ok, disk 0x8$n holds its ${state[n]} sector"
      fi
    done
    if grep -qxE "${stamp}restart" "$dir/events.log" && [ $missing = 1 ]; then
      echo "FAIL the log says restart, a disk misses its new sector"
    fi
  fi
  if [ "$mode" = eio ] && [ "$status" = 0 ] && [ $missing = 1 ]; then
    echo "FAIL exit status 0, a disk misses its new sector"
  fi
}

if [ $worker = 1 ]; then
  # SPEC is INDEX:NAME:COUNT.
  IFS=: read -r index name count <<<"$1"
  dir=$work/$mode/$index
  mkdir -p "$dir"
  if [ "$mode" = kill ]; then
    inject=$name:signal=SIGKILL:when=$count
  else
    inject=$name:error=EIO:when=$count
  fi
  run_session "$dir" -o /dev/null -e "trace=$name" -e "inject=$inject"
  {
    if [ "$status" = setup ]; then
      echo "FAIL no loop device could be set up for this run"
    elif [ "$status" = 124 ] || { [ "$status" = 137 ] && [ "$mode" = eio ]; }; then
      echo "FAIL the run did not end within ${run_timeout} s"
    else
      # strace ends as its program did: 137 when SIGKILL ended it.
      [ "$mode" = kill ] && [ "$status" != 137 ] &&
        echo "note not reached: the run ended with status $status"
      check_run "$dir" "$mode" "$status"
    fi
  } >"$dir/result" 2>&1
  rm -f "$dir/hd0.img" "$dir/hd1.img"
  exit 0
fi

# One session: the fault-free traced run, then both sweeps. Prints the
# summary; status 0, 1 (a point failed) or 77 (skipped).
sweep_session() {
  session=$1
  work=$scratch/$session
  mkdir -p "$work/old" "$work/new" "$work/trace"
  export session work build mode
  local title
  case $session in
  set) title="--set with a ZAN move, --backup and --log, on image files" ;;
  keyed) title="keyed ZAN move from a file of keys, with --log" ;;
  loop) title="--set with a ZAN move, --backup and --log, on loop devices" ;;
  esac
  if [ "$session" = loop ]; then
    local why="" probe
    if [ "$(id -u)" != 0 ]; then
      why="only root can set up a loop device"
    else
      truncate -s 64K "$work/probe.img"
      # In a subshell: its device goes with it.
      probe=$(hold_loop_device "$work/probe.img" 2>&1) || why="no loop device could be set up: $probe"
    fi
    if [ -n "$why" ]; then
      echo "session $session ($title): skipped, $why"
      return 77
    fi
  fi
  "$build/make_demo_images" "$work/old" >/dev/null || {
    echo "session $session: make_demo_images failed"
    return 1
  }
  printf '3\rDR\r' >"$work/keys"

  # The run without faults gives the new sectors and the trace.
  run_session "$work/trace" -o "$work/trace.txt"
  if [ "$status" != 0 ]; then
    echo "session $session: the run without faults ended with status $status:"
    sed 's/^/  /' "$work/trace/err"
    return 1
  fi
  cp "$work/trace/hd0.img" "$work/trace/hd1.img" "$work/new/"
  # A session that changes nothing would survive every point.
  local n changed=(1 1)
  [ "$session" = keyed ] && changed=(1 0)
  for n in 0 1; do
    if [ "${changed[n]}" = 1 ] && cmp -s -n 512 "$work/new/hd$n.img" "$work/old/hd$n.img"; then
      echo "session $session: the run without faults left disk 0x8$n as it was"
      return 1
    fi
  done
  check_run "$work/trace" kill 0 | grep . && {
    echo "session $session: the run without faults fails the checks"
    return 1
  }

  # Every call of the trace as NAME:COUNT in order, with the calls that
  # write marked; a call's line as the trace shows it, for the listing.
  awk -v writes="$write_calls" '
    BEGIN { n = split(writes, w, /[ \n]+/); for (i = 1; i <= n; i++) if (w[i] != "") wl[w[i]] = 1 }
    {
      line = $0
      sub(/^[0-9]+ +/, "", line)
      if (line ~ /^(\+\+\+|---|<\.\.\.)/) next
      if (!match(line, /^[a-z0-9_]+\(/)) next
      name = substr(line, 1, RLENGTH - 1)
      # The program is not running yet at the execve that starts it, and
      # strace injects nothing there.
      if (!started++ && name == "execve") next
      count[name]++
      writes_ = (name in wl) || (name == "ioctl" && line ~ /BLKFLSBUF/) ||
                (name ~ /^open/ && line ~ /O_CREAT|O_TRUNC|O_TMPFILE/)
      sub(/ += .*$/, "", line)
      if (length(line) > 70) line = substr(line, 1, 67) "..."
      printf "%d:%s:%d\t%d\t%s\n", NR, name, count[name], writes_, line
    }' "$work/trace.txt" >"$work/points"

  local failed=0
  for mode in kill eio; do
    export mode
    local specs
    if [ "$mode" = kill ]; then
      specs=$(cut -f1 "$work/points")
    else
      specs=$(awk -F'\t' '$2 == 1 { print $1 }' "$work/points")
    fi
    if [ -n "$specs" ]; then
      printf '%s\n' "$specs" | xargs -P "$pool" -n 1 bash "$script" --point
    fi
    local total=0 survived=0 unreached=0 spec flag call listing=""
    while IFS=$'\t' read -r spec flag call; do
      [ "$mode" = kill ] || [ "$flag" = 1 ] || continue
      total=$((total + 1))
      local result=$work/$mode/${spec%%:*}/result point=${spec#*:}
      [ -e "$result" ] || {
        mkdir -p "${result%/*}"
        echo "FAIL the run left no result" >"$result"
      }
      grep -q '^FAIL' "$result" || survived=$((survived + 1))
      grep -q '^note not reached' "$result" && unreached=$((unreached + 1))
      [ -s "$result" ] && listing+="  ${point/:/ #}  $call"$'\n'$(sed 's/^/    /' "$result")$'\n'
    done <"$work/points"
    local label="kill points"
    [ "$mode" = eio ] && label="EIO points (calls that write)"
    local extra=""
    [ "$unreached" -gt 0 ] && extra=" ($unreached not reached)"
    echo "session $session ($title): $survived of $total $label survived$extra"
    printf '%s' "$listing"
    [ "$survived" = "$total" ] || failed=1
  done
  return $failed
}

script=$(realpath "$0")
scratch=$(make_scratch sweep)
export script

overall=0
skipped=0
for s in "${sessions[@]}"; do
  sweep_session "$s"
  case $? in
  0) ;;
  77) skipped=$((skipped + 1)) ;;
  *) overall=1 ;;
  esac
done
[ $overall = 0 ] && [ "$skipped" = ${#sessions[@]} ] && exit 77
exit $overall
