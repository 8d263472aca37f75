#!/usr/bin/env bash
# readme_map_check.sh SOURCE_DIR: the map in README.md names what is there.
#
# In the "Source layout" table every folder of the first column must be a
# tracked folder. In the "Where a behaviour lives" table, each backticked
# word of a row is read left to right:
#   - a path (no blank; a slash or an ending .EXT) must be a tracked file
#     or folder; one without a slash (boot_sectors.cpp) lies in the folder
#     of the path before it in the row;
#   - a name (^[A-Za-z_][A-Za-z0-9_:]*$) after a path must occur as a word
#     in that path's file or in the header of the same name beside it; of
#     escape_decoder::feed the last part, feed, is looked for;
#   - anything else (--list, '') and a name before any path in the row (the
#     behaviour column's `A` or `console_in`) is prose, not checked.
# Tracked means known to git when SOURCE_DIR is a git work tree, present
# otherwise (a tree unpacked from an archive).
set -euo pipefail
source_dir=${1:?usage: readme_map_check.sh SOURCE_DIR}
readme=$source_dir/README.md
failed=0
rows=0
paths=0
names=0

if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  tracked=$(git -C "$source_dir" ls-files)
  # A file is listed as it is; a folder is the start of a listed path.
  is_tracked() {
    awk -v p="${1%/}" '$0 == p || index($0, p "/") == 1 { found = 1; exit }
      END { exit !found }' <<<"$tracked"
  }
else
  is_tracked() { [ -e "$source_dir/$1" ]; }
fi

# The lines of a table: from the heading's line to the next heading, the
# rows after the header and its |---| line.
table_rows() {
  awk -v heading="$1" '
    $0 == heading { inside = 1; next }
    inside && /^#/ { exit }
    inside && /^\|/ { if (++seen > 2) print NR "\t" $0 }
  ' "$readme"
}

# The backticked words of a line, one per line.
backticked() {
  grep -o '`[^`]*`' <<<"$1" | sed 's/^`//; s/`$//'
}

while IFS=$'\t' read -r line row; do
  rows=$((rows + 1))
  folder=$(backticked "$(cut -d'|' -f2 <<<"$row")" | head -n 1)
  if [ -z "$folder" ]; then
    echo "README.md:$line: no backticked folder in the first column"
    failed=1
  elif ! is_tracked "$folder" || [ ! -d "$source_dir/$folder" ]; then
    echo "README.md:$line: $folder is not a tracked folder"
    failed=1
  fi
  paths=$((paths + 1))
done < <(table_rows '## Source layout')
layout_rows=$rows

while IFS=$'\t' read -r line row; do
  rows=$((rows + 1))
  file=
  while IFS= read -r word; do
    if [[ $word != *[[:space:]]* && ($word == */* || $word =~ \.[A-Za-z0-9]+$) ]]; then
      if [[ $word != */* && -n $file ]]; then
        word=$(dirname "$file")/$word
      fi
      paths=$((paths + 1))
      if ! is_tracked "$word"; then
        echo "README.md:$line: $word is not a tracked file"
        failed=1
        file=
      else
        file=$word
      fi
    elif [[ $word =~ ^[A-Za-z_][A-Za-z0-9_:]*$ && -n $file ]]; then
      name=${word##*:}
      names=$((names + 1))
      header=${file%.*}.h
      [ "$header" != "$file" ] && [ -f "$source_dir/$header" ] || header=
      if ! grep -qw -- "$name" "$source_dir/$file" &&
        ! { [ -n "$header" ] && grep -qw -- "$name" "$source_dir/$header"; }; then
        echo "README.md:$line: $name is not in $file${header:+ nor in $header}"
        failed=1
      fi
    fi
  done < <(backticked "$row")
done < <(table_rows '### Where a behaviour lives')

# A heading renamed or a table gone would otherwise pass with nothing read.
if [ "$layout_rows" -eq 0 ] || [ "$rows" -eq "$layout_rows" ] || [ "$names" -eq 0 ]; then
  echo "README.md: the Source layout or Where a behaviour lives table was not found"
  failed=1
fi
[ "$failed" -eq 0 ] && echo "README.md's map: $rows rows, $paths paths and $names names found"
exit "$failed"
