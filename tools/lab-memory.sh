#!/usr/bin/env bash
# Peak resident memory of a level lab worker after ATTEMPTS attempts by the
# classic bot, one worker playing stages 1-80 in turn: the largest of the lab
# and its worker, as wait4 reports it. Prints each run's in kB, then the median.
#   tools/lab-memory.sh [RUNS] [ATTEMPTS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
attempts=${2:-2000}
lab=${3:-build/release}/desktop/tellumbo-lab
[ -x "$lab" ] || { echo "no lab at $lab: build it first" >&2; exit 1; }
if ((attempts < 80 || attempts % 80 != 0)); then
  echo "ATTEMPTS must be a multiple of 80 (every stage as often)" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

peaks=()
for ((k = 1; k <= runs; k++)); do
  /usr/bin/time -o "$scratch/time" -f '%M' "$lab" --stages 1-80 --runs $((attempts / 80)) \
    --bot classic --jobs 1 --quiet --out "$scratch/report-$k" >/dev/null 2>&1
  peak=$(tail -1 "$scratch/time")
  printf 'run %d: %d attempts, peak %d kB\n' "$k" "$attempts" "$peak"
  peaks+=("$peak")
done
printf 'median: %d kB\n' "$(printf '%s\n' "${peaks[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
