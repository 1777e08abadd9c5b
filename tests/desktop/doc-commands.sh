#!/usr/bin/env bash
# Runs the shell blocks (```sh) of README.md and docs/*.md as a reader would
# type them at the top of a fresh checkout, so that a command the documents
# show cannot stop working unnoticed. Any block that exits non-zero fails.
#   doc-commands.sh SOURCE_DIR BUILD_DIR
#
# The checkout is a scratch copy of the tree whose build/release is the build
# under test, and whose docs/ is a copy. No command may write into the
# checkout: a file left at its top, or a change under docs/, fails the test
# (the commands write into folders of mktemp's). There is no display, so commands
# written for a window run headless, as the runner does without one. HOME is
# a scratch directory too: a command that forgets its own --data-dir would
# leave the player's data directory there, which fails the test.
#
# Left out, line by line (with their continuation lines):
# - tools/play.sh and tools/test.sh install packages and build; test.sh run
#   from the suite would run the suite again, and so would ctest;
# - tools/fuzz.sh fuzzes for a minute a parser, with a build of its own;
# - tools/mutation-run.py builds the tree and runs the suite once a mutant;
# - tools/cross-check.sh installs cross toolchains and builds for every CPU;
# - the performance commands (cmake --build, build/release/bench/…, strace,
#   valgrind, callgrind_annotate, tools/window-bench.sh, tools/lab-memory.sh,
#   tools/power-cuts.sh, time …) build targets and time or count minutes of runs;
# - the level lab's full report (all 80 stages) and its screenshot play
#   thousands of attempts for minutes; its small examples run.
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo=$work/repo
mkdir -p "$repo/build" "$repo/docs/screenshots" "$work/tmp" "$work/home"
for entry in "$src"/*; do
  case ${entry##*/} in
  build | docs) ;;
  *) ln -s "$entry" "$repo/${entry##*/}" ;;
  esac
done
ln -s "$build" "$repo/build/release"
cp "$src"/docs/*.md "$repo/docs/"
cp "$src"/docs/screenshots/* "$repo/docs/screenshots/"
top_before=$(ls -A "$repo")

skipped='^(tools/play\.sh|tools/test\.sh|tools/mutation-run\.py|ctest |tools/fuzz\.sh|tools/cross-check\.sh|tools/window-bench\.sh|tools/lab-memory\.sh|tools/power-cuts\.sh|cmake --build|build/release/bench/|strace |valgrind |callgrind_annotate |time |build/release/desktop/tellumbo-lab --stages 1-80 |chromium )'

# The README's service example names a fixed port; a free one stands in, so
# that the suite runs beside anything else on the machine.
port=
for candidate in $(shuf -i 20000-60000 -n 50); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || { echo "no free port found" >&2; exit 1; }

# Writes the blocks of one document as block-N.sh files, one per block.
extract() {
  awk -v out="$work/blocks/${1//\//_}" -v skipped="$skipped" '
    /^```sh[[:space:]]*$/ { inside = 1; n++; file = out "-" n ".sh"; printf "" > file; next }
    /^```/ { inside = 0; next }
    !inside { next }
    {
      if (continued) { continued = ($0 ~ /\\$/); next }
      if ($0 ~ skipped) { continued = ($0 ~ /\\$/); next }
      print > file
    }' "$src/$1"
}
mkdir -p "$work/blocks"
(cd "$src" && for doc in README.md docs/*.md; do extract "$doc"; done)

ran=0 failed=0
for block in "$work"/blocks/*.sh; do
  grep -qv '^[[:space:]]*\(#.*\)\?$' "$block" || continue # nothing left to run
  sed -i "s/8765/$port/g" "$block"
  ran=$((ran + 1))
  # A process group of its own (setsid, then timeout, keep the pid), so that
  # what a failed block left running in the background is stopped with it.
  (cd "$repo" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME TMPDIR="$work/tmp" \
    HOME="$work/home" setsid timeout 60 bash -euo pipefail "$block") \
    >"$block.out" 2>"$block.err" </dev/null &
  group=$!
  status=0
  wait "$group" || status=$?
  kill -TERM -- "-$group" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    echo "FAILED (status $status): ${block##*/}"
    sed 's/^/  | /' "$block"
    echo "  standard error (last lines):"
    tail -n 20 "$block.err" | sed 's/^/  > /'
  else
    echo "ok: ${block##*/}"
  fi
done

if [ "$(ls -A "$repo")" != "$top_before" ] || ! diff -r "$src/docs" "$repo/docs" >/dev/null; then
  echo "FAILED: a command wrote into the checkout:"
  diff <(echo "$top_before") <(ls -A "$repo") | sed -n 's/^> /  new: /p'
  diff -rq "$src/docs" "$repo/docs" | sed 's/^/  /'
  failed=$((failed + 1))
fi
if [ -e "$work/home/.local/share/tellumbo" ]; then
  echo "FAILED: a command used the player's own data directory (no --data-dir)"
  failed=$((failed + 1))
fi
[ "$ran" -gt 0 ] || { echo "FAILED: no shell block found" >&2; exit 1; }
echo "$ran blocks run, $failed failed"
[ "$failed" -eq 0 ]
