#!/usr/bin/env bash
# needed_libraries_check.sh PROGRAM: the C library is the only shared library
# the program loads (the dynamic loader is its interpreter, not a library).
set -euo pipefail
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | tr '\n' ' ')
if [ "$needed" != "libc.so.6 " ]; then
  echo "$1 loads: $needed"
  exit 1
fi
