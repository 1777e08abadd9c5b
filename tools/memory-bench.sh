#!/usr/bin/env bash
# Peak memory of whole processes, as the kernel counts it (resident set):
#   - the game in a real window under a virtual display, 600 frames of stage 38
#     with the built-in player (the game's own process: its VmHWM when it ends);
#   - a level lab worker after ATTEMPTS attempts by the classic bot, one worker,
#     stages 1-80 in turn (the largest of the lab and its worker, from wait4).
# Prints each in kB, then the medians.
#   tools/memory-bench.sh [RUNS] [ATTEMPTS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
attempts=${2:-2000}
build=${3:-build/release}
game=$build/desktop/tellumbo
lab=$build/desktop/tellumbo-lab
for program in "$game" "$lab"; do
  [ -x "$program" ] || { echo "no $program: build it first" >&2; exit 1; }
done
if ((attempts < 80 || attempts % 80 != 0)); then
  echo "ATTEMPTS must be a multiple of 80 (every stage as often)" >&2
  exit 1
fi

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
scratch=$(mktemp -d)
trap 'kill $server 2>/dev/null; rm -rf "$scratch"' EXIT
sleep 1

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

windows=()
for ((k = 1; k <= runs; k++)); do
  data=$scratch/window-$k
  mkdir -p "$data"
  DISPLAY=$display "$game" --start game --stage 38 --seed 3 --frames 600 --autoplay \
    --data-dir "$data" >/dev/null 2>&1 &
  pid=$!
  peak=0
  # Sampled until it ends: VmHWM only grows, so the last sample is the peak.
  while [ -r "/proc/$pid/status" ]; do
    now=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$now" ] && peak=$now
    sleep 0.2
  done
  wait "$pid" || true
  printf 'window run %d: peak %d kB\n' "$k" "$peak"
  windows+=("$peak")
done

labs=()
for ((k = 1; k <= runs; k++)); do
  /usr/bin/time -o "$scratch/lab.time" -f '%M' "$lab" --stages 1-80 --runs $((attempts / 80)) \
    --bot classic --jobs 1 --quiet --out "$scratch/lab-$k" >/dev/null 2>&1
  peak=$(tail -1 "$scratch/lab.time")
  printf 'lab worker, %d attempts: peak %d kB\n' "$attempts" "$peak"
  labs+=("$peak")
done

printf 'median: window %d kB, lab worker after %d attempts %d kB\n' \
  "$(median "${windows[@]}")" "$attempts" "$(median "${labs[@]}")"
