#!/usr/bin/env bash
# Builds the game and plays it: in a window when there is a display; without
# one, the built-in player plays stage 1 headless and the last frame is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Every program the README and docs/ name, so that each of their commands
# runs after this one: the runner (with its window module), the level lab,
# the reference ad service, the tests that tools/power-cuts.sh runs and the
# benchmarks. JOBS=N builds N files at a time (default: the cores).
cmake --build build/release -j"${JOBS:-$(nproc)}" --target tellumbo tellumbo_sdl tellumbo-lab \
  ad-service tellumbo_runner_tests PuyoManagerBench RunnerBench RendererBench \
  KeyValueStoreBench LoginReplyBench
game=build/release/desktop/tellumbo

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$game" "$@"
fi

shot="$PWD/build/tellumbo-last-frame.png"
log="$PWD/build/tellumbo-play.log"
echo "No display found: the built-in player plays stage 1 headless."
# Without --exit-on-result the run goes on a minute past the result, so the
# last frame shows the clear or game-over screen fully entered.
"$game" --headless --start game --stage 1 --autoplay \
  --data-dir "$PWD/build/play-data" --screenshot "$shot" --trace - "$@" 2>"$log" |
  grep '"event":"result"' || true
echo "The last frame is in $shot (the game's log in $log)"
