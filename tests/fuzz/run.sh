#!/usr/bin/env bash
# The longer fuzz run (`make fuzz`): builds the session fuzz target in its own
# build tree and runs it over the project's seeds and what earlier runs found.
# FUZZ_SECONDS sets the length (default 300); extra arguments go to libFuzzer.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-300}

bash "$root/tools/install-deps.sh"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target session_fuzz

found=$build/tests/fuzz/found
mkdir -p "$found"
echo "fuzzing for ${seconds}s; new inputs in $found, failures as $build/tests/fuzz/crash-*"
# Sessions need no more than a few hundred keys; longer inputs only run slower.
"$build/tests/fuzz/target/session_fuzzer" -max_total_time="$seconds" -max_len=1024 -print_final_stats=1 \
  -artifact_prefix="$build/tests/fuzz/" "$@" "$found" "$root/tests/fuzz/corpus"
