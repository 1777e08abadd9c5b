#!/usr/bin/env bash
# tools/check-layers.sh on a tree of three layers: quiet while each includes
# only what is below it, then failing on each kind of fault, naming the file
# and line: an include upward, one sideways, and a folder in no layer.
#   check-layers-test.sh CHECK WORK_DIR
set -uo pipefail
check=$1
tree=$2
rm -rf "$tree"
mkdir -p "$tree/engine" "$tree/online" "$tree/render" "$tree/store" "$tree/tests/store"
printf '#include "engine/Log.hpp"\n' >"$tree/online/Net.cpp"
printf '#include "online/Net.hpp"\n#include "engine/Log.hpp"\n' >"$tree/store/Box.cpp"
printf '#include "store/Box.hpp"\n' >"$tree/tests/store/BoxTest.cpp"
: >"$tree/engine/Log.hpp"

status=0
expect() { # WHAT EXIT_CODE OUTPUT_PATTERN
  local out code
  out=$(bash "$check" "$tree" 2>&1)
  code=$?
  if [ "$code" != "$2" ] || ! grep -qE -- "$3" <<<"$out"; then
    echo "$1: exit $code (wanted $2), output:" >&2
    echo "$out" >&2
    status=1
  fi
}

expect "every include downward" 0 '^$'
printf '#include "engine/Log.hpp"\n#include "store/Box.hpp"\n' >"$tree/online/Net.cpp"
expect "an include upward" 1 '^online/Net.cpp:2: includes store/Box.hpp'
printf '#include "engine/Log.hpp"\n' >"$tree/online/Net.cpp"
printf '#include "online/Net.hpp"\n' >"$tree/render/Walk.cpp"
expect "an include sideways" 1 '^render/Walk.cpp:1: includes online/Net.hpp'
rm "$tree/render/Walk.cpp"
mkdir -p "$tree/extra"
: >"$tree/extra/Thing.cpp"
expect "a folder in no layer" 1 '^extra/Thing.cpp: its folder is in no layer'
rm -rf "$tree"
exit $status
