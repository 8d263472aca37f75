#!/usr/bin/env bash
# marker_example_test.sh PROGRAM PAGE: the manual page's EXAMPLES line that
# writes the layout marker, run as the page shows it, makes an image that
# sfdisk, fdisk or parted partitioned into a disk the program lists: before,
# the listing refuses it (status 255) and points to the manual page; after,
# it lists the 4 entries with the types that tool wrote. The page's sfdisk
# line is run as it stands too.
set -euo pipefail
program=$(realpath "$1")
page=$(realpath "$2")
PATH=$PATH:/usr/sbin:/sbin
for tool in sfdisk fdisk parted; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: tools/install-deps.sh installs it"; exit 1; }
done
# shellcheck source=tests/support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/scratch.sh"
scratch=$(make_scratch marker)
trap 'remove_scratch "$scratch"' EXIT
cd "$scratch"

# A command line of the page's EXAMPLES as a shell reads it: the roff
# escapes undone, the prompt taken off.
page_line() {
  local line
  line=$(grep -E "$1" "$page") || { echo "no line matching '$1' in $page"; exit 1; }
  [ "$(wc -l <<<"$line")" = 1 ] || { echo "more than one line matching '$1' in $page"; exit 1; }
  line=${line//\\(aq/\'}
  line=${line//\\-/-}
  line=${line//\\e/\\}
  printf '%s\n' "${line#\$ }"
}
marker_line=$(page_line '^\$ printf .* \| dd of=disk\.img ')
sfdisk_line=$(page_line '^\$ printf .* \| sfdisk disk\.img$')

# Each tool's table of 4 partitions, entry 1 active: with sfdisk and fdisk
# of the types 0x04, 0x50, 0x51 and 0x83.
make_disk() {
  rm -f disk.img
  truncate -s 64M disk.img
  case $1 in
  sfdisk-as-the-page)
    sh -c "$sfdisk_line" >/dev/null 2>&1
    ;;
  sfdisk)
    printf 'label: dos\n1M,8M,4,*\n,8M,50\n,8M,51\n,8M,83\n' | sfdisk -q disk.img >/dev/null
    ;;
  fdisk)
    printf 'o\nn\np\n1\n\n+8M\nt\n4\nn\np\n2\n\n+8M\nt\n2\n50\nn\np\n3\n\n+8M\nt\n3\n51\nn\np\n\n+8M\na\n1\nw\n' |
      fdisk disk.img >/dev/null 2>&1
    ;;
  parted)
    # parted sets no type byte of its own choosing: 0x83 throughout.
    parted -s disk.img mklabel msdos mkpart primary 1MiB 9MiB mkpart primary 9MiB 17MiB \
      mkpart primary 17MiB 25MiB mkpart primary 25MiB 33MiB set 1 boot on 2>/dev/null
    ;;
  esac
}

failed=0
pointer='; for an image made for ZAN see EXAMPLES in zantype(8)'
for tool in sfdisk-as-the-page sfdisk fdisk parted; do
  make_disk "$tool"
  set +e
  "$program" --list disk.img >before.out 2>before.err
  status=$?
  set -e
  if [ "$status" != 255 ] || ! grep -q -F -- "zantype: disk.img: not a ZAN disk: " before.err ||
    ! grep -q -F -- "$pointer" before.err; then
    echo "$tool: before the marker: status $status, $(cat before.err)"
    failed=1
    continue
  fi
  sh -c "$marker_line" 2>dd.err || { echo "$tool: '$marker_line' failed: $(cat dd.err)"; exit 1; }
  if ! "$program" --list disk.img >after.out 2>after.err; then
    echo "$tool: after '$marker_line': $(cat after.err)"
    failed=1
    continue
  fi
  # The tool's types as they are in the entries.
  want=$(for k in 1 2 3 4; do
    od -An -v -tx1 -j $((446 + 16 * (k - 1))) -N 5 disk.img |
      awk -v k="$k" '{printf "%d 0x%s 0x%s\n", k, toupper($1), toupper($5)}'
  done)
  got=$(awk '$2 == "0x80" {print $3, $4, $5}' after.out)
  if [ "$(grep -c '^disk 0x80, 4 entries: disk.img$' after.out)" != 1 ] || [ "$got" != "$want" ]; then
    echo "$tool: listed after the marker:"
    cat after.out
    echo "want entries (entry, boot, type): $want"
    failed=1
  fi
  case $tool in
  parted) types=(0x83 0x83 0x83 0x83) ;;
  sfdisk-as-the-page) types=(0x04 0x50 0x51 0x00) ;;
  *) types=(0x04 0x50 0x51 0x83) ;;
  esac
  expected=$(for k in 1 2 3 4; do
    echo "$k $([ "$k" = 1 ] && echo 0x80 || echo 0x00) ${types[k - 1]}"
  done)
  [ "$want" = "$expected" ] || { echo "$tool wrote (entry, boot, type): $want"; failed=1; }
done
[ "$failed" = 0 ] && echo "the manual page's marker line makes sfdisk's, fdisk's and parted's images ZAN disks"
exit "$failed"
