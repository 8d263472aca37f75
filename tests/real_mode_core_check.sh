#!/usr/bin/env bash
# The real-mode core must need nothing but the machine services (and the
# memory helpers the compiler may call), must have no global constructors,
# and no COMDAT groups (inline variables, out-of-line inline functions): the
# flat .COM link resolves a reference into a group it discarded to address 0.
set -euo pipefail
# Arguments: the core's real-mode object files.
# shellcheck source=tests/support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/support/scratch.sh"
scratch=$(make_scratch core-check)
trap 'remove_scratch "$scratch"' EXIT
combined=$scratch/combined
ld -m elf_i386 -r -o "$combined" "$@"
allowed='^(_Z13disk_transferhhPh|_Z20receive_control_datahPht|_Z17send_control_datahPKht|_Z18get_extended_errorv|_Z11console_outh|_Z10console_inv|_Z15restart_machinev|_Z12guard_writesb|_Z17disk_sector_unitsh|memset|memcpy|memmove)$'
bad=$(nm -u "$combined" | awk '{print $2}' | grep -v -E "$allowed" || true)
if [ -n "$bad" ]; then
  echo "the real-mode core needs symbols no platform provides:"
  echo "$bad"
  exit 1
fi
# The section lists are read whole before they are searched: with the
# intermediate code of the link-time optimiser they are long, and a search
# that stops at its first match would end objdump by a broken pipe, which
# pipefail counts as no match.
sections=$(objdump -h "$combined")
if grep -q -E '\.(init_array|ctors)' <<<"$sections"; then
  echo "the real-mode core has global constructors"
  exit 1
fi
for object in "$@"; do
  sections=$(objdump -h "$object")
  if grep -q -w GROUP <<<"$sections"; then
    echo "the real-mode object $object has COMDAT groups"
    exit 1
  fi
done
echo "real-mode core: only machine services needed, no global constructors, no COMDAT groups"
