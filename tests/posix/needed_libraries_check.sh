#!/usr/bin/env bash
# needed_libraries_check.sh PROGRAM: the program is linked statically: no
# interpreter (dynamic loader) and no shared library to load, so it runs on
# any Linux whatever its C library.
set -euo pipefail
headers=$(readelf --program-headers --dynamic "$1")
if grep -q 'INTERP' <<<"$headers"; then
  echo "$1 has an interpreter: $(readelf --program-headers "$1" | sed -n 's/.*interpreter: \(.*\)\]$/\1/p')"
  exit 1
fi
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$headers" | tr '\n' ' ')
if [ -n "$needed" ]; then
  echo "$1 loads: $needed"
  exit 1
fi
