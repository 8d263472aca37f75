#!/usr/bin/env bash
# man_page_check.sh PAGE...: neither mandoc's lint (style messages included)
# nor groff's warnings report anything on any of the pages.
set -uo pipefail
status=0
for page in "$@"; do
  failed=0
  lint=$(mandoc -Tlint "$page" 2>&1) || failed=1
  warnings=$(groff -man -ww -z "$page" 2>&1) || failed=1
  if [ "$failed" -ne 0 ] || [ -n "$lint$warnings" ]; then
    printf '%s\n' "$lint" "$warnings"
    status=1
  else
    echo "$page: no lint messages"
  fi
done
exit "$status"
