#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz (clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60),
# starting from its seed corpus and its reproducers.
#
#   tools/fuzz.sh [SECONDS] [TARGET …]    e.g. tools/fuzz.sh 300 Json Image
#
# Only the targets named are built (all of them without a name). JOBS=N
# builds N files at a time (default: the cores); FUZZ_JOBS=N runs N targets
# at a time (default 1). What a run finds stays in
# the build directory (build/fuzz, or $TELLUMBO_FUZZ_BUILD): new inputs in
# corpus/<target>/, a fault as crashes/<target>/crash-… (once it is fixed,
# copy that file to tests/fuzz/reproducers/<target>/ so that every test run
# replays it), each target's output in logs/<target>.log. Any fault fails the
# command.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

seconds=${1:-60}
[ $# -gt 0 ] && shift
build=${TELLUMBO_FUZZ_BUILD:-build/fuzz}
jobs=${FUZZ_JOBS:-1}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in tests/fuzz/*Fuzzer.cpp; do
    name=$(basename "$source" Fuzzer.cpp)
    targets+=("$name")
  done
fi
for target in "${targets[@]}"; do
  if [ ! -f "tests/fuzz/${target}Fuzzer.cpp" ]; then
    echo "no fuzz target $target (tests/fuzz/${target}Fuzzer.cpp)" >&2
    exit 2
  fi
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTELLUMBO_FUZZ=ON \
  -DTELLUMBO_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${targets[@]/%/Fuzzer}"

export UBSAN_OPTIONS=print_stacktrace=1
mkdir -p "$build/logs"

# One target: its result ("ok" or "FAULT") and libFuzzer's figures.
run_target() {
  local target=$1
  local corpus="$build/corpus/$target" crashes="$build/crashes/$target"
  local log="$build/logs/$target.log"
  mkdir -p "$corpus" "$crashes"
  local inputs=("$corpus" "tests/fuzz/corpus/$target")
  [ -d "tests/fuzz/reproducers/$target" ] && inputs+=("tests/fuzz/reproducers/$target")
  local result=ok
  # A slow input (10 s) is a fault as much as a crash is.
  "$build/tests/fuzz/${target}Fuzzer" -max_total_time="$seconds" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$crashes/" "${inputs[@]}" >"$log" 2>&1 ||
    result=FAULT
  local runs rate
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  printf '%-14s %-6s %12s runs %8s exec/s\n' "$target" "$result" "${runs:-?}" "${rate:-?}" \
    >"$build/logs/$target.result"
}

echo "fuzzing ${targets[*]} for $seconds s each, $jobs at a time"
for target in "${targets[@]}"; do
  if [ ! -x "$build/tests/fuzz/${target}Fuzzer" ]; then
    echo "no fuzz target $target" >&2
    exit 2
  fi
  rm -f "$build/logs/$target.result"
  run_target "$target" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
done
wait

status=0
for target in "${targets[@]}"; do
  cat "$build/logs/$target.result"
  if grep -q FAULT "$build/logs/$target.result"; then
    status=1
    echo "  see $build/logs/$target.log and $build/crashes/$target/" >&2
  fi
done
exit $status
