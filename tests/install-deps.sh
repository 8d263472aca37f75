#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only where missing.
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v ld >/dev/null || need+=(binutils)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
command -v dosbox >/dev/null || need+=(dosbox)
command -v clang++ >/dev/null || need+=(clang)
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null || need+=(libclang-rt-14-dev)
command -v script >/dev/null || need+=(bsdutils)
command -v jq >/dev/null || need+=(jq)                # reads the --json listing
command -v mformat >/dev/null || need+=(mtools)       # make dos-floppy
command -v mandoc >/dev/null || need+=(mandoc)        # the manual page's lint
command -v groff >/dev/null || need+=(groff-base)     # and groff's warnings
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
