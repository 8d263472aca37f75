# shellcheck shell=bash
# Sourced by the shell tests that make loop devices, as loop_device.h does
# for the test programs: each device is held open by the test's shell with
# the kernel's autoclear flag, and the kernel detaches an autoclear device
# at its last close, so it goes with the shell however the shell ends
# (SIGKILL at a time-out too) once nothing else holds it. losetup --detach
# on a device that is open only marks it so.
#
#   hold_loop_device FILE [LOSETUP OPTION...]  the device into `dev`
#   release_loop_devices                       lets every one go

# The descriptors that hold this shell's loop devices.
held_loop_devices=()

# A loop device over FILE into `dev`, its descriptor added to
# held_loop_devices. Not in a subshell: its descriptor would close with it.
# losetup --find can lose a free device to a parallel losetup: tried again
# a few times. Status 1, the reason on standard error, when no device could
# be set up so.
hold_loop_device() {
  local file=$1 fd
  shift
  for _ in 1 2 3 4 5 6 7 8; do
    if dev=$(losetup "$@" --find --show "$file" 2>&1) && [[ $dev =~ ^/dev/loop[0-9]+$ ]]; then
      if ! exec {fd}<"$dev"; then
        losetup --detach "$dev"
        echo "cannot open $dev" >&2
        return 1
      fi
      if losetup --detach "$dev" && [ "$(cat "/sys/block/${dev#/dev/}/loop/autoclear")" = 1 ]; then
        held_loop_devices+=("$fd")
        return 0
      fi
      echo "losetup --detach $dev did not mark it autoclear" >&2
      exec {fd}<&-
      return 1
    fi
  done
  echo "losetup --find --show $file: $dev" >&2
  return 1
}

# Closes the descriptors of held_loop_devices: their devices are detached
# then, once nothing else holds them.
release_loop_devices() {
  local fd
  for fd in "${held_loop_devices[@]}"; do
    exec {fd}<&-
  done
  held_loop_devices=()
}
