#!/usr/bin/env bash
# The manual page: neither mandoc's lint (style messages included) nor
# groff's warnings report anything.
set -uo pipefail
page=$1
failed=0
lint=$(mandoc -Tlint "$page" 2>&1) || failed=1
warnings=$(groff -man -ww -z "$page" 2>&1) || failed=1
if [ "$failed" -ne 0 ] || [ -n "$lint$warnings" ]; then
  printf '%s\n' "$lint" "$warnings"
  exit 1
fi
echo "$page: no lint messages"
