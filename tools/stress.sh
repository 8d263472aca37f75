#!/usr/bin/env bash
# The plain and the sanitizer suites, STRESS_RUNS times each (default 3),
# with twice as many tests at once as there are cores while a busy loop
# runs on every core: a test that waits for a time rather than for the
# state it checks fails here. Lists every test that failed in any run,
# with its output, and then fails.
#   stress.sh BUILD SANITIZE_BUILD   (both built, as make test-stress does)
set -euo pipefail
build=$1
sanitize_build=$2
runs=${STRESS_RUNS:-3}
case $runs in
'' | *[!0-9]*)
  echo "stress.sh: STRESS_RUNS is a number of runs, not '$runs'" >&2
  exit 2
  ;;
esac
cores=$(nproc)
# shellcheck source=tests/support/scratch.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tests/support/scratch.sh"
work=$(make_scratch stress)

busy=()
stop_busy() {
  local pid
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${busy[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  busy=()
}
# ctest runs in the background, so that a signal ends this script at once
# (bash takes a trapped signal only between commands, or in a wait).
ctest_pid=
interrupted() {
  [ -z "$ctest_pid" ] || kill "$ctest_pid" 2>/dev/null || true
  exit "$1"
}
trap 'stop_busy; remove_scratch "$work"' EXIT
trap 'interrupted 130' INT
trap 'interrupted 143' TERM
trap 'interrupted 129' HUP

for _ in $(seq "$cores"); do
  (while :; do :; done) &
  busy+=("$!")
done

# The output of each test named in a run's list of failures, from ctest's
# record of that run.
failed_outputs() { # RECORD FAILED-LIST
  awk -v list="$2" '
    BEGIN { while ((getline line < list) > 0) { sub(/^[0-9]+:/, "", line); failed[line] = 1 } }
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); show = name in failed }
    show { print "    " $0 }
    /^"[^"]*" end time: / { show = 0 }
  ' "$1"
}

failures=0
report=$work/report
: >"$report"
started=$(date +%s)
for run in $(seq "$runs"); do
  for tree in "$build" "$sanitize_build"; do
    echo "stress run $run of $runs: $tree, ctest -j $((2 * cores)), $cores busy loops"
    status=0
    ctest --test-dir "$tree" -j $((2 * cores)) >"$work/ctest.out" 2>&1 &
    ctest_pid=$!
    wait "$ctest_pid" || status=$?
    ctest_pid=
    grep -E '^[0-9]+% tests passed|^Total Test time' "$work/ctest.out" | sed 's/^/  /' || true
    if [ "$status" -ne 0 ]; then
      failures=$((failures + 1))
      temporary=$tree/Testing/Temporary
      if [ -s "$temporary/LastTestsFailed.log" ]; then
        while IFS= read -r line; do
          echo "FAILED in run $run, $tree: ${line#*:}" >>"$report"
        done <"$temporary/LastTestsFailed.log"
        failed_outputs "$temporary/LastTest.log" "$temporary/LastTestsFailed.log" >>"$report"
      else
        echo "FAILED in run $run, $tree: ctest itself (status $status)" >>"$report"
        sed 's/^/    /' "$work/ctest.out" >>"$report"
      fi
    fi
  done
done
stop_busy

echo "stress: $runs runs of both suites in $(($(date +%s) - started)) s"
if [ "$failures" -ne 0 ]; then
  cat "$report"
  echo "stress: $failures of $((2 * runs)) suite runs failed; the failed tests, with their runs:" >&2
  sed -n 's/^FAILED in run \([0-9]*\), \(.*\): \(.*\)$/  \3 (\2, run \1)/p' "$report" | sort >&2
  exit 1
fi
echo "stress: every test passed in every run"
