#!/usr/bin/env bash
# layer_order_check.sh SOURCE_DIR LAYER...: the hosted program's folders
# under platform/posix, in the order calls run (platform/posix/CMakeLists.txt).
# A file in one of them may include its own folder's headers and those of
# the folders after it, never those before it; main.cpp may include any.
# Every folder holding sources must be one of the LAYERs, and every include
# of platform/posix must name one of them. Two headers of one folder that
# include each other count as a circle too.
set -euo pipefail
source_dir=$1
shift
layers=("$@")
posix="$source_dir/platform/posix"
failed=0

rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

for file in "$posix"/*/*.cpp "$posix"/*/*.h; do
  folder=$(basename "$(dirname "$file")")
  own=$(rank "$folder")
  if [ "$own" -lt 0 ]; then
    echo "${file#"$source_dir"/}: the folder $folder is not in the order"
    failed=1
    continue
  fi
  while IFS= read -r used; do
    used_rank=$(rank "$used")
    if [ "$used_rank" -lt 0 ]; then
      echo "${file#"$source_dir"/}: includes platform/posix/$used, which is not in the order"
      failed=1
    elif [ "$used_rank" -lt "$own" ]; then
      echo "${file#"$source_dir"/}: $folder calls up into $used"
      failed=1
    fi
  done < <(sed -n 's|^#include "platform/posix/\([a-z_]*\)/.*|\1|p' "$file")
  if grep -q '^#include "platform/posix/[a-z_]*\.h"' "$file"; then
    echo "${file#"$source_dir"/}: includes a header outside the folders"
    failed=1
  fi
done

# Files of one folder that use each other: the .cpp of each includes the
# other's header.
for file in "$posix"/*/*.cpp; do
  dir=$(dirname "$file")
  folder=$(basename "$dir")
  name=$(basename "$file" .cpp)
  while IFS= read -r other; do
    [ "$other" = "$name" ] && continue
    if [ -f "$dir/$other.cpp" ] &&
      grep -q "^#include \"platform/posix/$folder/$name.h\"" "$dir/$other.cpp" "$dir/$other.h" 2>/dev/null; then
      echo "platform/posix/$folder: $name and $other use each other"
      failed=1
    fi
  done < <(sed -n "s|^#include \"platform/posix/$folder/\([a-z_]*\)\.h\"|\1|p" "$file")
done

[ "$failed" = 0 ] && echo "platform/posix: every include runs one way (${layers[*]})"
exit "$failed"
