#!/usr/bin/env bash
# Simulated power cuts at random points of real play, 1,000 of them (the
# suite's own test runs 300): the built-in player plays three stages over a
# disk that records every write and sync, each trial rebuilds the disk as a
# power failure at one point of that record leaves it, then opens the store
# there and checks it. Prints the trials, the damaged stores and the flushed
# values lost; fails when there is either.
#   tools/power-cuts.sh [TRIALS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
trials=${1:-1000}
build=${2:-build/release}
tests=$build/tests/desktop/runner/tellumbo_runner_tests
[ -x "$tests" ] || {
  echo "no tests at $tests: build them first (cmake --build $build --target tellumbo_runner_tests)" >&2
  exit 1
}
TELLUMBO_POWER_CUTS=$trials "$tests" --gtest_filter='PowerCutTest.*' --gtest_brief=1 2>/dev/null
