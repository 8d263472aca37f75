#!/usr/bin/env bash
# Installs the Debian packages the project needs, only where missing.
#   install-deps.sh run     what building and running the hosted program needs
#   install-deps.sh test    that, and everything the tests use (the default)
#   install-deps.sh format  clang-format alone, for make format-check
set -euo pipefail
what=${1:-test}
need=()
if [ "$what" = format ]; then
  command -v clang-format >/dev/null || need+=(clang-format)
  if [ ${#need[@]} -gt 0 ]; then
    echo "installing: ${need[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${need[@]}"
  fi
  exit 0
fi
# Building: compiler and linker (also for the real-mode .COM), CMake, Ninja.
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v ld >/dev/null || need+=(binutils)
# The hosted program is linked statically against musl, with the kernel's
# headers.
command -v musl-gcc >/dev/null || need+=(musl-tools)
[ -f /usr/include/linux/loop.h ] || need+=(linux-libc-dev)
if [ "$what" = test ]; then
  [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
  [ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
  command -v dosbox >/dev/null || need+=(dosbox)
  command -v clang++ >/dev/null || need+=(clang)
  compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null ||
    need+=(libclang-rt-14-dev)
  command -v script >/dev/null || need+=(bsdutils)
  command -v losetup >/dev/null || need+=(mount)
  command -v chattr >/dev/null || need+=(e2fsprogs) # an immutable image
  command -v tmux >/dev/null || need+=(tmux)
  command -v strace >/dev/null || need+=(strace)    # faults and delays at system calls
  command -v jq >/dev/null || need+=(jq)            # reads the --json listing
  # Every --json document the tests see is checked against the schema, by
  # Debian's python3 (a python3 first on PATH may not see Debian's modules).
  /usr/bin/python3 -c 'import jsonschema' 2>/dev/null || need+=(python3-jsonschema)
  command -v cmp >/dev/null || need+=(diffutils)     # cmp -l against a --dry-run
  command -v mformat >/dev/null || need+=(mtools)   # make dos-floppy
  command -v mandoc >/dev/null || need+=(mandoc)    # the manual page's lint
  command -v groff >/dev/null || need+=(groff-base) # and groff's warnings
  command -v man >/dev/null || need+=(man-db)       # finds the packaged page
  command -v dpkg-deb >/dev/null || need+=(dpkg)    # reads make deb's package
  # make deb: Depends from the libraries the program needs; the package's lint.
  command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
  command -v lintian >/dev/null || need+=(lintian)
  # Images partitioned as other tools do it, for the manual page's example.
  PATH=$PATH:/usr/sbin:/sbin command -v sfdisk >/dev/null || need+=(fdisk)
  PATH=$PATH:/usr/sbin:/sbin command -v parted >/dev/null || need+=(parted)
  # What other tools do to a ZAN disk's table, for the warnings and CAVEATS.
  PATH=$PATH:/usr/sbin:/sbin command -v sgdisk >/dev/null || need+=(gdisk)
  PATH=$PATH:/usr/sbin:/sbin command -v wipefs >/dev/null || need+=(util-linux)
  PATH=$PATH:/usr/sbin:/sbin command -v mkfs.ext4 >/dev/null || need+=(e2fsprogs)
  PATH=$PATH:/usr/sbin:/sbin command -v mkfs.fat >/dev/null || need+=(dosfstools)
  command -v nasm >/dev/null || need+=(nasm)        # the PC rig's boot sectors and stand-in
  command -v qemu-system-i386 >/dev/null || need+=(qemu-system-x86) # the PC rig's BIOS
  # The Ansible module's playbooks, run by Debian's own python.
  [ -x /usr/bin/ansible-playbook ] || need+=(ansible-core)
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
