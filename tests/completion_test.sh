#!/usr/bin/env bash
# completion_test.sh FILE [PROGRAM [installed]]: the bash completion in FILE, as bash
# loads it for zantype, asked the way bash asks it (COMP_WORDS, COMP_CWORD),
# in a folder with a few files: options after "-"; folders, files and whole
# block devices (not FIFOs, terminals, partitions) for HD0 and HD1; files for
# --log, --backup and --restore; the letters A to Z for --unit, in both
# spellings of "--unit="; the roles for --demote-to and after --set N= (zan only for 1 to 4); the four
# sizes for --sector-size; loop devices only while a file is bound to them.
# Words that are no file names ask
# bash not to treat them as such (no "/" after a role that names a folder
# here). With PROGRAM (the zantype the completion runs), --set offers the
# numbers of the changeable partitions on the disks named on the line, in
# their order; "installed": FILE is installed beside PROGRAM, and finds it
# when PATH does not (a user's PATH holds no sbin).
set -euo pipefail
file=$(realpath "$1")
program=${2:+$(realpath "$2")}
installed=${3-}
# shellcheck source=tests/support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/scratch.sh"
# shellcheck source=tests/support/loop_device.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/loop_device.sh"
scratch=$(make_scratch completion)
trap 'remove_scratch "$scratch"' EXIT
cd "$scratch"
touch hd0.img hd1.img 'with blank.img' events.log -- --log.img
mkdir images read-only D
mkfifo hd-fifo.img
ln -s /dev/null hd-null.img

# shellcheck source=/dev/null
source "$file"
function=$(complete -p zantype | sed -n 's/.*-F \([^ ]*\) zantype$/\1/p')
[ -n "$function" ] || { echo "no completion function for zantype: $(complete -p zantype)"; exit 1; }
# Outside a completion bash's compopt does nothing: what it was asked is kept.
compopt() { compopt_asked+=" $*"; }

failed=0
# expect "WORDS ..." "REPLY ..." [words]: the last word is the one being
# completed; the replies are compared sorted, one per line. "words": the
# replies are no file names, and the function must have said so to bash
# (compopt +o filenames); otherwise it must not have.
expect() {
  local -a words
  read -r -a words <<<"$1"
  [[ $1 == *' ' ]] && words+=("")
  COMP_WORDS=(zantype "${words[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  ask "$1<TAB>" "$2" "${3-}"
}

# ask WHAT "REPLY ..." [words]: the function on COMP_WORDS and COMP_CWORD as
# set.
ask() {
  COMPREPLY=()
  compopt_asked=
  "$function" zantype "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
  want=$(printf '%s\n' $2 | LC_ALL=C sort)
  if [ "$got" != "$want" ]; then
    echo "zantype $1: got [${got//$'\n'/ }], want [${want//$'\n'/ }]"
    failed=1
  fi
  if [ "${3-}" = words ] && [[ $compopt_asked != *'+o filenames'* ]]; then
    echo "zantype $1: words offered as file names (compopt:$compopt_asked)"
    failed=1
  elif [ "${3-}" != words ] && [[ $compopt_asked == *'+o filenames'* ]]; then
    echo "zantype $1: file names offered as words"
    failed=1
  fi
}
letters='A B C D E F G H I J K L M N O P Q R S T U V W X Y Z'
options='--unit --log --backup --restore --lock-wait --sector-size --list --json --set --demote-to
  --dry-run --help --version'
expect '--' "$options" words
expect '--l' '--log --list --lock-wait' words
expect '--unit D --log=--l' '--log=--log.img'
expect '--v' '--version' words
expect 'hd' 'hd0.img hd1.img'
expect 'hd0.img h' 'hd0.img hd1.img'
expect '--unit ' "$letters" words
expect '--unit d' 'D' words
expect '--unit = ' "$letters" words
expect '--unit = e' 'E' words
expect '--unit=' "$(printf -- '--unit=%s ' $letters)" words
expect '--unit=q' '--unit=Q' words
expect '--log e' 'events.log'
expect '--log = e' 'events.log'
expect '--log=ev' '--log=events.log'
expect '--backup ima' 'images'
expect '--backup=hd0' '--backup=hd0.img'
# --restore PREFIX, or a folder's backup file: files and folders.
expect '--re' '--restore' words
expect '--restore ima' 'images'
expect '--restore e' 'events.log'
expect '--restore = hd1' 'hd1.img'
expect '--restore=ev' '--restore=events.log'
expect '--restore hd0.img h' 'hd0.img hd1.img'
expect '--list --unit D i' 'images'
expect '--list --unit D re' 'read-only'
expect '--d' '--demote-to --dry-run' words
expect '--set 3=zan --demote-to ' 'read-only write-read' words
expect '--demote-to re' 'read-only' words
expect '--demote-to W' 'write-read' words
expect '--demote-to=r' '--demote-to=read-only' words
expect '--lock-wait ' ''
expect '--lock-wait=' ''
expect '--se' '--set --sector-size' words
expect '--sector-size ' '512 1024 2048 4096' words
expect '--sector-size 2' '2048' words
expect '--sector-size = ' '512 1024 2048 4096' words
expect '--sector-size=4' '--sector-size=4096' words
expect '--sector-size 1024 h' 'hd0.img hd1.img'
expect '--list --sector-size 4096 hd0.img h' 'hd0.img hd1.img'
expect '--set ' ''
# zan only for the partitions 1 to 4, the only ones that can be ZAN.
expect '--set 4=' '4=zan 4=read-only 4=write-read' words
expect '--set 5=' '5=read-only 5=write-read' words
expect '--set 10=' '10=read-only 10=write-read' words
expect '--set 12=w' '12=write-read' words
expect '--set 1=z' '1=zan' words
expect '--set 14=z' '' words
expect '--set 5 = ' 'read-only write-read' words
expect '--set 2 = ' 'zan read-only write-read' words
expect '--set 5 = r' 'read-only' words
expect '--set 3 = Z' 'zan' words
expect '--set 5 = Z' '' words
expect '--set 5 =' 'read-only write-read' words
expect '--set 1 =' 'zan read-only write-read' words
expect '--set 5 = zan h' 'hd0.img hd1.img'
expect '--set = 3 = z' 'zan' words
expect '--set = 13 = z' '' words
expect '--set=3=w' '--set=3=write-read' words
expect '--set=3=' '--set=3=zan --set=3=read-only --set=3=write-read' words
expect '--set=31=' '--set=31=read-only --set=31=write-read' words
expect '--set=' ''
# After "--" a word that starts with "--" is a file name.
expect '-- --l' '--log.img'
expect '-- h' 'hd0.img hd1.img'
# A FIFO and a terminal are no disks; a block device is one, a partition of
# one is not.
expect '/dev/nul' ''
expect 'hd-' ''
# A loop device is a disk while a file is bound to it (this test's own,
# bound until it ends), and none without one. Other tests bind and free
# loop devices meanwhile: an unbound one counts only when it was unbound
# before and after it was asked.
loop=
head -c 512 /dev/zero >loop.img
if mknod disk.blk b 1 0 2>/dev/null && rm disk.blk && hold_loop_device loop.img 2>/dev/null; then
  loop=$dev
  mknod disk.blk b 7 "${loop#/dev/loop}"
  expect 'disk' 'disk.blk'
  unbound=
  for sys in /sys/block/loop*; do
    [ -e "$sys/loop/backing_file" ] && continue
    IFS=: read -r major minor <"$sys/dev"
    rm -f free.blk
    mknod free.blk b "$major" "$minor"
    COMP_WORDS=(zantype free)
    COMP_CWORD=1
    COMPREPLY=()
    "$function" zantype free zantype
    [ -e "$sys/loop/backing_file" ] && continue
    unbound=$sys
    [ "${#COMPREPLY[@]}" = 0 ] || { echo "zantype free<TAB> (${sys##*/}, unbound): got ${COMPREPLY[*]}"; failed=1; }
    break
  done
  [ -n "$unbound" ] || echo "bash completion: no unbound loop device stayed unbound; not tried"
else
  echo "bash completion: no block device node or loop device could be made here (not root); not tried"
fi
# A partition of a real disk: those of loop devices (under virtual/) come
# and go with the loop-device tests running beside this one.
partition=
for candidate in /sys/dev/block/*/partition; do
  case $(readlink -f "${candidate%/partition}") in
  /sys/devices/virtual/*) ;;
  *) [ -e "$candidate" ] && partition=$candidate && break ;;
  esac
done
if [ -n "$partition" ]; then
  IFS=: read -r major minor <<<"$(basename "$(dirname "$partition")")"
  mknod part.blk b "$major" "$minor" 2>/dev/null && expect 'part' ''
else
  echo "bash completion: no partition of a real disk here; a partition's node not tried"
fi
# A name with a blank is one reply (bash quotes it, given -o filenames).
COMP_WORDS=(zantype w)
COMP_CWORD=1
"$function" zantype w zantype
[ "${#COMPREPLY[@]}" = 1 ] && [ "${COMPREPLY[0]}" = 'with blank.img' ] ||
  { echo "zantype w<TAB>: got ${COMPREPLY[*]}"; failed=1; }
complete -p zantype | grep -q -- '-o filenames' || { echo "not completed as file names"; failed=1; }

if [ -n "$program" ]; then
  # Two disks: a ZAN partition, a read-only one, an extended one and a
  # foreign one on disk 0x80; a write/read one and an empty entry on 0x81.
  sector() { # FILE TYPE... : 4 entries of these types, the first active
    local i=0 type
    head -c 512 /dev/zero >"$1"
    printf '\xaa\x55' | dd of="$1" bs=1 seek=252 conv=notrunc status=none
    for type in "${@:2}"; do
      printf "\\x$([ $i = 0 ] && echo 80 || echo 00)" |
        dd of="$1" bs=1 seek=$((446 + 16 * i)) conv=notrunc status=none
      printf "\\x$type" | dd of="$1" bs=1 seek=$((450 + 16 * i)) conv=notrunc status=none
      printf '\x00\x10' | dd of="$1" bs=1 seek=$((458 + 16 * i)) conv=notrunc status=none
      i=$((i + 1))
    done
  }
  sector 'zan 0.img' 04 50 05 83
  sector 'zan 1.img' 51 00 00 00
  PATH=$(dirname "$program"):$PATH
  [ "$(type -P zantype)" = "$program" ] || { echo "zantype on PATH is $(type -P zantype)"; exit 1; }
  COMP_WORDS=(zantype --set '' 'zan\ 0.img' "'zan 1.img'")
  COMP_CWORD=2
  ask "--set <TAB> 'zan 0.img' 'zan 1.img'" '1= 2= 5=' words
  [[ $compopt_asked == *'-o nospace'* ]] || { echo "--set N= is followed by a blank"; failed=1; }
  COMP_WORDS=(zantype --unit D --set 1 --dry-run -- 'zan\ 0.img')
  COMP_CWORD=4
  ask "--unit D --set 1<TAB> --dry-run -- 'zan 0.img'" '1=' words
  COMP_WORDS=(zantype --set = '' 'zan\ 0.img')
  COMP_CWORD=3
  ask "--set =<TAB> 'zan 0.img'" '1= 2=' words
  COMP_WORDS=(zantype '--set=' 'zan\ 0.img')
  COMP_CWORD=1
  ask "--set=<TAB> 'zan 0.img'" '--set=1= --set=2=' words
  # 16 entries: the numbers in the listing's order, which bash keeps
  # (-o nosort) instead of putting 10= before 2=.
  sixteen() { # FILE: 16 entries (marker 0x60AA), read-only 1 to 12
    local k at
    head -c 512 /dev/zero >"$1"
    printf '\xaa\x60' | dd of="$1" bs=1 seek=252 conv=notrunc status=none
    for ((k = 1; k <= 12; k++)); do
      # Entries 1 to 4 at 0x1BE upwards, 5 to 16 from 0x0EC downwards.
      at=$((k <= 4 ? 0x1AE + 16 * k : 0x13C - 16 * k))
      printf '\x50' | dd of="$1" bs=1 seek=$((at + 4)) conv=notrunc status=none
      printf '\x00\x10' | dd of="$1" bs=1 seek=$((at + 8)) conv=notrunc status=none
    done
  }
  sixteen sixteen.img
  COMP_WORDS=(zantype --set '' sixteen.img)
  COMP_CWORD=2
  ask "--set <TAB> sixteen.img" '1= 2= 3= 4= 5= 6= 7= 8= 9= 10= 11= 12=' words
  [ "${COMPREPLY[*]}" = '1= 2= 3= 4= 5= 6= 7= 8= 9= 10= 11= 12=' ] ||
    { echo "--set <TAB> sixteen.img: got them in the order ${COMPREPLY[*]}"; failed=1; }
  [[ $compopt_asked == *'-o nosort'* ]] || { echo "--set N= are sorted as text"; failed=1; }
  if [ "$installed" = installed ]; then
    mkdir nowhere
    ln -s "$(type -P sort)" nowhere/sort
    COMP_WORDS=(zantype --set '' 'zan\ 0.img' "'zan 1.img'")
    COMP_CWORD=2
    PATH=$scratch/nowhere ask "--set <TAB> 'zan 0.img' 'zan 1.img' (no zantype on PATH)" \
      '1= 2= 5=' words
  fi
  # Not a ZAN disk: nothing to offer.
  COMP_WORDS=(zantype --set '' hd0.img)
  COMP_CWORD=2
  ask "--set <TAB> hd0.img" '' words
fi
[ "$failed" = 0 ] && echo "bash completion: options, files and disks, drive letters, roles" \
  "${program:+and partition numbers}"
exit "$failed"
