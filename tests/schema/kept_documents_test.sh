#!/usr/bin/env bash
# The documents that zantype 1.0.0 printed (tests/schema/1.0.0, made as its
# "runs" file says) still validate against the format 1 schema, and the
# program under test, run as 1.0.0 was on the same images, prints documents
# that mean the same: restricted to the keys of the 1.0.0 document they are
# equal (same_meaning.py). With --write the program given writes the kept
# documents instead: how they were made, by 1.0.0's program.
#   kept_documents_test.sh PROGRAM SOURCE [--write]
set -euo pipefail
program=$(realpath "$1")
source=$2
write=${3:-}
here=$source/tests/schema
kept=$here/1.0.0
python=/usr/bin/python3 # Debian's, which sees python3-jsonschema
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zantype-kept-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The images of the "image" lines, afresh: sector 0 as kept, the rest a hole
# up to the size the tables reach.
fresh_images() {
  rm -rf "$scratch/disks"
  mkdir "$scratch/disks"
  local word name size sector
  while read -r word name size sector; do
    [ "$word" = image ] || continue
    truncate -s "$size" "$scratch/disks/$name"
    dd if="$kept/$sector" of="$scratch/disks/$name" bs=512 count=1 conv=notrunc status=none
  done <"$kept/runs"
}

runs=0
differing=0
while read -r word name args; do
  [ "$word" = run ] || continue
  read -ra words <<<"$args"
  fresh_images
  out=$scratch/$name
  [ "$write" = --write ] && out=$kept/$name
  status=0
  (cd "$scratch/disks" && "$program" "${words[@]}") </dev/null >"$out" 2>"$scratch/err" ||
    status=$?
  if [ "$status" != 0 ]; then
    echo "$name: zantype $args ended with $status:"
    cat "$scratch/err"
    exit 1
  fi
  if [ "$write" != --write ] && ! "$python" "$here/same_meaning.py" "$kept/$name" "$out"; then
    echo "$name: zantype $args no longer means what 1.0.0 printed"
    differing=$((differing + 1))
  fi
  runs=$((runs + 1))
done <"$kept/runs"
[ "$runs" -gt 0 ] || { echo "no run in $kept/runs"; exit 1; }
[ "$differing" = 0 ] || exit 1
[ "$write" = --write ] && exit 0

"$python" "$here/validate.py" "$source/doc/zantype-format-1.schema.json" "$kept"/*.json \
  "$scratch"/*.json
echo "$runs documents of 1.0.0 mean the same today"
