#!/usr/bin/env bash
# Runs the stages of `make test` in two lanes side by side, so that one
# lane's compiling overlaps the other's tests, emulators and fuzzing.
#   scripts/test_stages.sh "STAGE ..." "STAGE ..."
# Everything the stages install is installed first, one step after the
# other; the Python stages share the virtual environment and stay in one
# lane. Each stage writes build-logs/STAGE.log, which is printed whole when
# the stage ends. Every stage runs even when another fails; the script fails
# if any stage failed and names them.
set -uo pipefail
cd "$(dirname "$0")/.."
logs=build-logs
rm -rf "$logs"
mkdir -p "$logs"

for extra in "" clang fuzz aarch64 windows; do
  bash scripts/setup.sh $extra || exit 1
done
make --no-print-directory venv || exit 1

run_lane() {
  local stage start status
  for stage in $1; do
    start=$SECONDS
    if make --no-print-directory "$stage" >"$logs/$stage.log" 2>&1; then
      status=passed
    else
      status=FAILED
      echo "$stage" >>"$logs/failed"
    fi
    {
      flock 9
      printf '\n======== %s: %s after %d s ========\n' "$stage" "$status" $((SECONDS - start))
      cat "$logs/$stage.log"
    } 9>"$logs/.print-lock"
  done
}

run_lane "$1" &
first=$!
run_lane "$2" &
second=$!
wait "$first" "$second"

if [ -s "$logs/failed" ]; then
  echo "make test: failed: $(tr '\n' ' ' <"$logs/failed")"
  exit 1
fi
echo "make test: every stage passed"
