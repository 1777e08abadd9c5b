#!/usr/bin/env bash
# Times the game in a real window under a virtual display: 600 frames of
# stage 38 with the built-in player, which in real time is 10 s. Prints the
# wall time, the CPU time (user + system) and the peak resident memory of
# each run, then the medians.
#   tools/window-bench.sh [RUNS] [BINARY]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
game=${2:-build/release/desktop/tellumbo}
[ -x "$game" ] || { echo "no game at $game: build it first" >&2; exit 1; }

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
data=$(mktemp -d)
trap 'kill $server 2>/dev/null; rm -rf "$data" "$data.time"' EXIT
sleep 1

walls=() cpus=() peaks=()
for ((k = 1; k <= runs; k++)); do
  rm -rf "$data"/*
  DISPLAY=$display /usr/bin/time -o "$data.time" -f '%e %U %S %M' "$game" --start game --stage 38 \
    --seed 3 --frames 600 --autoplay --data-dir "$data" 2>/dev/null
  read -r wall user sys peak <"$data.time"
  cpu=$(echo "$user + $sys" | bc -l)
  share=$(echo "100 * $cpu / $wall" | bc -l)
  printf 'run %d: %.2f s wall, %.2f s CPU (%.0f %% of a core), peak %d kB\n' "$k" "$wall" "$cpu" \
    "$share" "$peak"
  walls+=("$wall") cpus+=("$cpu") peaks+=("$peak")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mw=$(median "${walls[@]}") mc=$(median "${cpus[@]}") mp=$(median "${peaks[@]}")
printf 'median: %.2f s wall for 10 s of game time, %.2f s CPU (%.0f %% of a core), peak %d kB\n' \
  "$mw" "$mc" "$(echo "100 * $mc / $mw" | bc -l)" "$mp"
