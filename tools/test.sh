#!/usr/bin/env bash
# Builds everything and runs every test twice: a normal build (g++), then the
# same suite under AddressSanitizer and UndefinedBehaviorSanitizer built with
# clang, so that both compilers are checked. Between the two, the phones' CPUs:
# the runner built with clang for arm64 and armhf plays the stages, bot runs
# and swipes under qemu-user and must write the traces and lab files the g++
# build wrote (tools/cross-check.sh). Any failure or sanitizer report fails
# the command.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

# JOBS=N builds and tests N at a time (default: the cores), and is handed
# down to the cross check and the level lab.
jobs=${JOBS:-$(nproc)}
export JOBS=$jobs

# First, as it takes seconds: every C++ source and header of the tree (those
# git tracks, and new ones it does not ignore) is laid out as the root
# .clang-format says; `clang-format -i FILE…` puts one right.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list_sources() { git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h'; }
else
  list_sources() { find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0; }
fi
unformatted=$(list_sources | xargs -0 -r -n 1 -P "$jobs" sh -c \
  '[ ! -e "$1" ] || clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' sh |
  sort -u)
if [ -n "$unformatted" ]; then
  echo "not formatted as .clang-format says:" >&2
  echo "$unformatted" >&2
  exit 1
fi

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs" --timeout 600

tools/cross-check.sh --jobs "$jobs" --reference build/release/desktop/tellumbo arm64-clang armhf-clang

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTELLUMBO_SANITIZE=ON \
  -DTELLUMBO_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build/sanitize -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
ctest --test-dir build/sanitize --output-on-failure -j"$jobs" --timeout 900
