#!/usr/bin/env bash
# module_test.sh PROGRAM IMAGE_MAKER SOURCE [set|restore]: the Ansible module
# integrations/ansible/library/zantype.py run by Debian's ansible-playbook on
# localhost, with PROGRAM's folder first on the PATH, on demo images in a
# scratch folder.
#   set      (the default) roles set twice (changed, then not), check mode,
#            diff mode, the listing, a disk that takes no write, a failed write
#   restore  a backup put back, in check mode with the diff, for real, and
#            again; skipped (status 77) while PROGRAM has no --restore
# Every ansible file (temporary folders, the configuration) is in the scratch
# folder: HOME is there too.
set -euo pipefail
program=$(realpath "$1")
make_images=$(realpath "$2")
source=$(realpath "$3")
part=${4:-set}
playbook=/usr/bin/ansible-playbook
[ -x "$playbook" ] || { echo "$playbook is missing: tools/install-deps.sh installs ansible-core"; exit 1; }
command -v jq >/dev/null || { echo "jq is missing: tools/install-deps.sh installs it"; exit 1; }

if [ "$part" = restore ] && ! "$program" --help | grep -q -- '--restore'; then
  echo "skipped: $program has no --restore yet (its --help does not mention it)"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zantype-ansible-XXXXXX")
immutable=()
cleanup() {
  local f
  for f in "${immutable[@]}"; do chattr -i "$f" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch"
mkdir home
: >ansible.cfg
export HOME=$scratch/home
export ANSIBLE_CONFIG=$scratch/ansible.cfg
export ANSIBLE_LOCAL_TEMP=$scratch/tmp-local
export ANSIBLE_REMOTE_TEMP=$scratch/tmp-remote
export ANSIBLE_LIBRARY=$source/integrations/ansible/library
export ANSIBLE_STDOUT_CALLBACK=default ANSIBLE_NOCOLOR=1 ANSIBLE_NOCOWS=1
export ANSIBLE_RETRY_FILES_ENABLED=0
PATH=$(dirname "$program"):$PATH
export PATH
[ "$(command -v zantype)" = "$program" ] || { echo "zantype on the PATH is $(command -v zantype), not $program"; exit 1; }

fail() {
  echo "FAIL: $*"
  exit 1
}

# Fresh demo disks in disks/ (the one place the playbooks name).
fresh_disks() {
  rm -rf disks
  mkdir disks
  "$make_images" disks >/dev/null
}

# Sector 0 of each disk and its size and time of change, as files under
# the folder named: what a run that writes nothing leaves as it was.
snapshot() {
  rm -rf "$1"
  mkdir "$1"
  local d
  for d in hd0 hd1; do
    head -c 512 "disks/$d.img" >"$1/$d.bin"
    stat -c '%s %y' "disks/$d.img" >"$1/$d.stat"
  done
}

same_as() {
  local d
  for d in hd0 hd1; do
    cmp -s <(head -c 512 "disks/$d.img") "$1/$d.bin" || fail "$2: sector 0 of $d.img is not as in $1"
    [ "$(stat -c '%s %y' "disks/$d.img")" = "$(cat "$1/$d.stat")" ] ||
      fail "$2: $d.img was written (size or time of change differ from $1)"
  done
}

# The bytes that differ between two snapshots, as the diff's lines per disk:
# "disk 0x80|-0x1D2: 0x50" and "disk 0x80|+0x1D2: 0x51".
changed_bytes() {
  local d number pos old new
  for d in hd0 hd1; do
    [ $d = hd0 ] && number=0x80 || number=0x81
    while read -r pos old new; do
      printf 'disk %s|-0x%03X: 0x%02X\n' $number $((pos - 1)) $((8#$old))
      printf 'disk %s|+0x%03X: 0x%02X\n' $number $((pos - 1)) $((8#$new))
    done < <(cmp -l "$1/$d.bin" "$2/$d.bin" || true)
  done | sort
}

# The byte lines of the diffs in an ansible-playbook output, in the same form.
shown_bytes() {
  awk '/^--- before: / { label = $0; sub(/^.*\(/, "", label); sub(/\)$/, "", label); next }
       /^[-+]0x[0-9A-F]+: 0x[0-9A-F]+$/ && label != "" { print label "|" $0 }' "$1" | sort
}

# play BOOK [ARGS...]: runs BOOK.yml; its output in BOOK.out, its status in
# play_status.
play() {
  local book=$1
  shift
  set +e
  "$playbook" -i localhost, -c local -e ansible_python_interpreter=/usr/bin/python3 "$@" \
    "$book.yml" >"$book.out" 2>&1
  play_status=$?
  set -e
}

# play_row BOOK COLUMN: play with the options of a table's column, "-" for
# none and commas between several.
play_row() {
  local book=$1 args=()
  [ "$2" = - ] || IFS=, read -ra args <<<"$2"
  play "$book" "${args[@]}"
}

# play_row BOOK COLUMN: play with the options of a table's column, "-" for
# none and commas between several.
play_row() {
  local book=$1 args=()
  [ "$2" = - ] || IFS=, read -ra args <<<"$2"
  play "$book" "${args[@]}"
}

recap() {
  grep -E '^localhost +: ok=' "$1.out" || true
}

# expect_recap BOOK COUNT...: the recap line has each of the counts, such as
# changed=1.
expect_recap() {
  local book=$1 count line
  shift
  line=$(recap "$book")
  for count in "$@"; do
    [[ " $line " =~ [[:space:]]${count}[[:space:]] ]] || {
      cat "$book.out"
      fail "$book: the recap '$line' has no $count"
    }
  done
}

# The result a failed task printed, as JSON.
failed_result() {
  sed -n 's/^fatal: \[localhost\]: FAILED! => //p' "$1.out"
}

# A playbook of one zantype task on disks/ with OPTIONS (YAML lines at the
# task's indentation), then TAIL (further tasks).
write_book() {
  local book=$1 options=$2 tail=${3:-}
  cat >"$book.yml" <<EOF
- hosts: localhost
  gather_facts: false
  tasks:
    - name: zantype
      zantype:
        hd0: $scratch/disks/hd0.img
        hd1: $scratch/disks/hd1.img
$options
      register: result
$tail
EOF
}

roles="        partitions: {2: write-read, 17: r}"

run_set_part() {
  # ansible-doc reads the module's documentation, which names every option
  # the module takes.
  local library=$source/integrations/ansible/library
  /usr/bin/ansible-doc --json -M "$library" zantype >doc.json || fail "ansible-doc cannot read the module"
  diff -u <(grep -oE '^ +[a-z_0-9]+=dict\(' "$library/zantype.py" | tr -d ' =(' | sed 's/dict$//' | grep -vx argument_spec | sort) \
    <(jq -r '.zantype.doc.options | keys[]' doc.json | sort) ||
    fail "the options taken (left) and documented (right) differ"
  /usr/bin/ansible-doc -M "$library" zantype | grep -q '^EXAMPLES' || fail "ansible-doc shows no EXAMPLES"
  /usr/bin/ansible-doc -M "$library" zantype | grep -q '^RETURN VALUES' || fail "ansible-doc shows no RETURN VALUES"

  # What the change does to the disks, made by zantype alone: the bytes the
  # diffs must show and the sectors a real run must leave.
  fresh_disks
  snapshot pristine
  zantype --set 2=write-read --set 17=r disks/hd0.img disks/hd1.img >/dev/null
  snapshot reference
  changed_bytes pristine reference >expected-bytes
  [ -s expected-bytes ] || fail "the reference change changed no byte"

  # The same task twice: changed, then nothing to do and nothing written.
  write_book twice "$roles"
  fresh_disks
  play twice
  [ $play_status = 0 ] || { cat twice.out; fail "twice: ansible-playbook ended with $play_status"; }
  expect_recap twice changed=1 failed=0
  first_recap=$(recap twice)
  for d in hd0 hd1; do
    cmp -s <(head -c 512 disks/$d.img) reference/$d.bin || fail "twice: $d.img is not as zantype --set leaves it"
  done
  snapshot after-first
  play twice
  [ $play_status = 0 ] || { cat twice.out; fail "twice again: ansible-playbook ended with $play_status"; }
  expect_recap twice changed=0 failed=0
  second_recap=$(recap twice)
  same_as after-first "twice again"
  echo "first run:  $first_recap"
  echo "second run: $second_recap"

  # Check mode and diff mode, each on fresh disks:
  #   name  ansible-playbook options  written  diff shown
  local name options written diff
  while read -r name options written diff; do
    fresh_disks
    snapshot before
    write_book "$name" "$roles"
    play_row "$name" "$options"
    [ $play_status = 0 ] || { cat "$name.out"; fail "$name: ansible-playbook ended with $play_status"; }
    expect_recap "$name" changed=1 failed=0
    if [ "$written" = yes ]; then
      for d in hd0 hd1; do
        cmp -s <(head -c 512 disks/$d.img) reference/$d.bin || fail "$name: $d.img does not hold the change"
      done
    else
      same_as before "$name"
    fi
    if [ "$diff" = yes ]; then
      diff -u expected-bytes <(shown_bytes "$name.out") ||
        { cat "$name.out"; fail "$name: the diff does not show the bytes that change"; }
    else
      ! grep -q '^--- before: ' "$name.out" || fail "$name: a diff without --diff"
    fi
  done <<'EOF'
check       --check         no   no
check-diff  --check,--diff  no   yes
diff        --diff          yes  yes
EOF

  # The listing: the document as zantype prints it, never changed, in check
  # mode too; the disks only read.
  fresh_disks
  snapshot before
  zantype --list --json "$scratch/disks/hd0.img" "$scratch/disks/hd1.img" >listing.json
  write_book list "" "    - name: the listing
      assert:
        that:
          - not result.changed
          - result.rc == 0
          - result.document == lookup('file', '$scratch/listing.json') | from_json"
  for options in - --check; do
    play_row list "$options"
    [ $play_status = 0 ] || { cat list.out; fail "list $options: ansible-playbook ended with $play_status"; }
    expect_recap list ok=2 changed=0 failed=0
    same_as before "list $options"
  done

  # Refusals and failed writes fail the task with zantype's message and
  # status, and leave the disks as they were.
  #   name  how  ansible-playbook options  status  words of the cause
  local how status cause
  while read -r name how options status cause; do
    fresh_disks
    case $how in
    no-write)
      # Root writes a file of mode 0444; an immutable one it cannot.
      if [ "$(id -u)" = 0 ]; then
        if ! chattr +i disks/hd1.img 2>chattr.err; then
          echo "skipped $name: chattr +i does not work here: $(cat chattr.err)"
          continue
        fi
        immutable+=("$scratch/disks/hd1.img")
        cause="Operation not permitted"
      else
        chmod 0444 disks/hd1.img
        cause="Permission denied"
      fi
      write_book "$name" "$roles"
      ;;
    eio)
      # Every write of sector 0 fails, made so by strace (under which a
      # sanitizer build's leak check cannot run).
      command -v strace >/dev/null || fail "strace is missing: tools/install-deps.sh installs it"
      printf '#!/bin/sh\nASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec strace -f -o /dev/null -e trace=pwrite64 -e inject=pwrite64:error=EIO:when=1+ %q "$@"\n' \
        "$program" >failing-zantype
      chmod +x failing-zantype
      write_book "$name" "$roles
        executable: $scratch/failing-zantype"
      ;;
    esac
    snapshot before
    play_row "$name" "$options"
    [ $play_status != 0 ] || { cat "$name.out"; fail "$name: the play did not fail"; }
    expect_recap "$name" failed=1 changed=0
    same_as before "$name"
    failed_result "$name" >"$name.json"
    [ "$(jq -r .rc "$name.json")" = "$status" ] || { cat "$name.out"; fail "$name: rc is not $status"; }
    # The message is zantype's standard error for the command the module ran.
    mapfile -t cmd < <(jq -r '.cmd[]' "$name.json")
    set +e
    "${cmd[@]}" >/dev/null 2>"$name.stderr"
    direct=$?
    set -e
    [ "$direct" = "$status" ] || fail "$name: ${cmd[*]} ended with $direct"
    [ "$(jq -r .msg "$name.json")" = "$(cat "$name.stderr")" ] ||
      { cat "$name.out" "$name.stderr"; fail "$name: msg is not zantype's message"; }
    grep -q "hd1.img.*$cause" "$name.stderr" || { cat "$name.stderr"; fail "$name: the message names no '$cause'"; }
    # A write that failed leaves a document, each disk with why.
    if [ "$how" = eio ]; then
      jq -e --arg cause "$cause" '.document.disks | length == 2 and all(.written == false and .error == $cause)' \
        "$name.json" >/dev/null || { cat "$name.out"; fail "$name: the document does not tell the failed writes"; }
    fi
    if [ "$how" = no-write ] && [ "$(id -u)" = 0 ]; then
      chattr -i disks/hd1.img
    fi
  done <<'EOF'
no-write        no-write  -         2  -
no-write-check  no-write  --check   2  -
failed-write    eio       -         3  Input/output error
EOF
  echo "all set rows passed"
}

run_restore_part() {
  # A backup of the disks as made, then a change: the restore puts back the
  # bytes the change moved.
  fresh_disks
  snapshot pristine
  zantype --backup "$scratch/saved" --set 2=write-read --set 17=r disks/hd0.img disks/hd1.img >/dev/null
  snapshot changed
  changed_bytes changed pristine >expected-bytes
  [ -s expected-bytes ] || fail "the change before the restore changed no byte"
  write_book restore "        restore: $scratch/saved"
  #   ansible-playbook options  changed  disks as
  local options changed disks
  while read -r options changed disks; do
    play_row restore "$options"
    [ $play_status = 0 ] || { cat restore.out; fail "restore $options: ansible-playbook ended with $play_status"; }
    expect_recap restore "changed=$changed" failed=0
    if [ "$disks" = changed ]; then
      same_as changed "restore $options"
    else
      for d in hd0 hd1; do
        cmp -s <(head -c 512 disks/$d.img) pristine/$d.bin || fail "restore $options: $d.img is not as backed up"
      done
    fi
    if [ "$options" = --check,--diff ]; then
      diff -u expected-bytes <(shown_bytes restore.out) ||
        { cat restore.out; fail "restore $options: the diff does not show the bytes put back"; }
    fi
    echo "restore $options: $(recap restore)"
  done <<'EOF'
--check,--diff  1  changed
--diff          1  pristine
-               0  pristine
EOF
  echo "all restore rows passed"
}

case $part in
set) run_set_part ;;
restore) run_restore_part ;;
*) fail "part $part: set or restore" ;;
esac
