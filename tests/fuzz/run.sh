#!/usr/bin/env bash
# Builds the C-interface fuzz target with clang (ASan + UBSan) and runs it
# for SECONDS (default 90) from the seed corpus, in a working corpus of its
# own. Prints libFuzzer's closing statistics; on a finding, the log's end,
# and the input is left in build-fuzz/ as crash-*, leak-* or timeout-*.
#   tests/fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-90}
build=build-fuzz
bash scripts/setup.sh fuzz
CC=clang CXX=clang++ cmake -S tests/fuzz -B "$build" >/dev/null
cmake --build "$build" -j "${JOBS:-2}"
rm -rf "$build/corpus" "$build"/crash-* "$build"/leak-* "$build"/timeout-* "$build"/oom-*
mkdir -p "$build/corpus"
# Per-input limits far above what an input takes (milliseconds, a few MB),
# so that a slow or busy machine does not report a timeout of its own.
status=0
"$build/fuzz_c_interface" -max_total_time="$seconds" -max_len=4096 -timeout=120 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix="$build/" "$build/corpus" tests/fuzz/corpus \
  >"$build/fuzz.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$build/fuzz.log"
  echo "fuzz: finding after $(grep -c . "$build/fuzz.log") log lines; see $build/fuzz.log"
  exit 1
fi
grep -E 'DONE|^stat::' "$build/fuzz.log"
