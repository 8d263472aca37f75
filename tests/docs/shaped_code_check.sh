#!/usr/bin/env bash
# shaped_code_check.sh SOURCE_DIR: bench/README.md's list of the code still
# shaped for a figure points into the functions it names.
#
# Each item "- `PATH:LINE` `NAME`" must name a file that has that line, and
# the line must lie inside the definition of NAME: going up from LINE, the
# first line that starts at column 0 with a letter (a definition's first
# line; comments and preprocessor lines start otherwise) holds "NAME(", and
# no closing brace at column 0 comes before it (that would end a function
# above LINE).
set -euo pipefail
source_dir=${1:?usage: shaped_code_check.sh SOURCE_DIR}
notes=$source_dir/bench/README.md
failed=0
items=0

while IFS= read -r item; do
  place=$(sed -E 's/^- `([^`]+):([0-9]+)` `([A-Za-z_][A-Za-z0-9_]*)`.*/\1 \2 \3/' <<<"$item")
  read -r path line name <<<"$place"
  items=$((items + 1))
  file=$source_dir/$path
  if [ ! -f "$file" ]; then
    echo "bench/README.md: $path is not a file"
    failed=1
    continue
  fi
  found=$(awk -v line="$line" -v name="$name" '
    NR <= line { text[NR] = $0 }
    END {
      if (NR < line) { print "past the end"; exit }
      for (i = line; i >= 1; --i) {
        if (i < line && text[i] ~ /^}/) { print "outside any function"; exit }
        if (text[i] ~ /^[A-Za-z_]/) {
          print (index(text[i], name "(") > 0 ? "ok" : "in another function: " text[i])
          exit
        }
      }
      print "outside any function"
    }' "$file")
  if [ "$found" != ok ]; then
    echo "bench/README.md: $path:$line is not in $name: $found"
    failed=1
  fi
done < <(grep -E '^- `[^`]+:[0-9]+` `[A-Za-z_][A-Za-z0-9_]*`' "$notes")

if [ "$items" -eq 0 ]; then
  echo "bench/README.md: no item of the form - \`PATH:LINE\` \`NAME\` was found"
  exit 1
fi
exit "$failed"
