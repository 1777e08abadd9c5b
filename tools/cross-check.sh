#!/usr/bin/env bash
# Shows that the game plays the same on every CPU and compiler: builds the
# headless runner (and the lab) for each target with Debian's cross
# toolchains, runs the same set of runs on each (under qemu-user for the
# foreign CPUs) and compares every trace and the lab's files with those of
# the reference build, byte for byte. A mismatch prints the first line that
# differs; the exit status is 1 when anything differs.
#
#   tools/cross-check.sh [--jobs N] [--reference BIN] [TARGET…]
#
# TARGET is CPU-COMPILER[-O0]: CPU x86_64, arm64, armhf or i386, COMPILER gcc
# or clang, -O0 for an unoptimised build (default: -O2). Without targets:
# every CPU with both compilers, and x86_64-gcc-O0. The reference is the
# x86_64-clang build unless --reference names a runner (tellumbo-lab beside it
# is used for the lab's files).
#
# The runs: the 80 stages as the built-in player plays them, the four bots
# with seeds past 32 bits, swipes on the exact diagonals and a unit in the
# last place either side of them, and a small lab run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=${JOBS:-$(nproc)}
[ "$jobs" -gt 8 ] && jobs=8
reference_bin=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    --reference) reference_bin=$(realpath "$2"); shift 2 ;;
    -h | --help) sed -n '2,/^[^#]/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  targets=(x86_64-gcc x86_64-clang arm64-gcc arm64-clang armhf-gcc armhf-clang i386-gcc i386-clang
           x86_64-gcc-O0)
fi

export LC_ALL=C
work=$root/build/cross-check
rm -rf "$work"
mkdir -p "$work"

# ---- packages -------------------------------------------------------------
arches=()
for t in "${targets[@]}"; do
  cpu=${t%%-*}
  case "$cpu" in
    x86_64) ;;
    arm64 | armhf | i386) [[ " ${arches[*]} " == *" $cpu "* ]] || arches+=("$cpu") ;;
    *) echo "cross-check: unknown target '$t'" >&2; exit 2 ;;
  esac
done
if [ ${#arches[@]} -gt 0 ]; then
  tools/install-deps.sh --cross "${arches[@]}"
else
  tools/install-deps.sh
fi

# ---- builds ---------------------------------------------------------------
# build/cross-TARGET holds the runner and the lab of one target.
build_target() {
  local target=$1 cpu compiler level dir
  cpu=${target%%-*}
  compiler=${target#*-}
  compiler=${compiler%%-*}
  level=-O2
  [[ "$target" == *-O0 ]] && level=-O0
  dir=$root/build/cross-$target
  local args=(-S "$root" -B "$dir" -G Ninja -DTELLUMBO_RUNNER_ONLY=ON -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_CXX_FLAGS_RELEASE="$level -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="$level -DNDEBUG")
  if [ "$cpu" = x86_64 ]; then
    if [ "$compiler" = clang ]; then
      args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    else
      args+=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
    fi
  else
    args+=(-DCMAKE_TOOLCHAIN_FILE="$root/tools/cross/debian-multiarch.cmake"
           -DTELLUMBO_CROSS_ARCH="$cpu" -DTELLUMBO_CROSS_CC="$compiler")
  fi
  if ! { cmake "${args[@]}" && cmake --build "$dir" -j"$jobs" --target tellumbo tellumbo-lab; } \
      >"$work/build-$target.log" 2>&1; then
    echo "cross-check: the $target build failed; its log: $work/build-$target.log" >&2
    tail -20 "$work/build-$target.log" >&2
    return 1
  fi
}

# How a target's programs are started: foreign CPUs under qemu-user (the
# libraries are found where multiarch put them), i386 directly where the
# kernel runs 32-bit programs.
launcher_for() {
  case "${1%%-*}" in
    arm64) echo qemu-aarch64 ;;
    armhf) echo qemu-arm ;;
    i386)
      if "$root/build/cross-$1/desktop/tellumbo" --version >/dev/null 2>&1 ||
         "$root/build/cross-$1/desktop/tellumbo" --help >/dev/null 2>&1; then
        echo ""
      else
        echo qemu-i386
      fi ;;
    *) echo "" ;;
  esac
}

start=$(date +%s)
if [ -z "$reference_bin" ]; then
  reference_target=x86_64-clang
  build_target "$reference_target"
  reference_bin=$root/build/cross-$reference_target/desktop/tellumbo
fi
reference_lab=$(dirname "$reference_bin")/tellumbo-lab
checked=()
for t in "${targets[@]}"; do
  if [ "$root/build/cross-$t/desktop/tellumbo" = "$reference_bin" ]; then
    continue
  fi
  build_target "$t"
  checked+=("$t")
done
built=$(date +%s)

# ---- the runs -------------------------------------------------------------
# One line a run: its name, then the runner's options. Scripts are made here.
runs=$work/runs.txt
: >"$runs"
for s in $(seq 1 80); do
  echo "stage$s --start game --stage $s --seed 1 --epoch 0 --autoplay --exit-on-result" >>"$runs"
done
# Seeds at and past the 32-bit boundaries, a negative one and one past 2^53.
for stage in 10 45 80; do
  for bot in classic novice greedy planner; do
    for seed in 5 2147483647 2147483648 4294967296 4294967301 -3 9007199254740993; do
      echo "bot-$bot-$stage-$seed --start game --stage $stage --seed $seed --epoch 0 --autoplay" \
           "--bot $bot --exit-on-result" >>"$runs"
    done
  done
done

# Swipes along the diagonals, each in a run of its own on a fresh board:
# from a gem whose swap with one of the two neighbours the diagonal lies
# between makes a line and whose swap with the other does not, so that which
# way the swipe turned shows in the trace. Each such swipe is played exactly
# on the diagonal and with its end a unit in the last place off in x and in
# y, both ways. The boards are the reference build's first ones.
next_float() { # VALUE +1|-1: the float a unit in the last place away
  awk -v x="$1" -v s="$2" 'BEGIN { e = 0; a = (x < 0 ? -x : x);
    while (a >= 2) { a /= 2; e++ } while (a < 1) { a *= 2; e-- }
    printf "%.9g\n", x + s * 2 ^ (e - 23) }'
}
first_board() { # STAGE SEED: "board tiles", the rows top first, after START
  local data
  data=$(mktemp -d)
  printf '10 tap 320 155\n60 tap 320 40\n99 dump\n100 quit\n' >"$work/first-board.script"
  "$reference_bin" --headless --data-dir "$data" --start game --stage "$1" --seed "$2" --epoch 0 \
    --script "$work/first-board.script" --trace "$work/first-board.jsonl" >/dev/null 2>&1
  rm -rf "$data"
  grep '"event":"state"' "$work/first-board.jsonl" | tail -1 |
    sed 's/.*"board":\[\([^]]*\)\].*"tiles":\[\([^]]*\)\].*/\1 \2/' | tr -d '"' | tr ',' ' '
}
# BOARD… TILES… (8 + 8 rows) SX SY: "i j" of a gem (away from the edge) one
# of whose swaps with (i + SX, j) and (i, j + SY) makes a line of three and
# the other does not, or nothing.
one_sided_gem() {
  echo "$@" | awk '
    function gem(i, j) { return (i < 0 || i > 7 || j < 0 || j > 7) ? "" : g[i, j] }
    function plain(i, j) { return gem(i, j) ~ /^[0-5]$/ && t[i, j] ~ /^[0-2]$/ }
    function at(i, j, a, b, c, d) { # the gem at (i, j) once (a, b) and (c, d) swapped
      if (i == a && j == b) return g[c, d]
      if (i == c && j == d) return g[a, b]
      return gem(i, j)
    }
    function run(i, j, di, dj, a, b, c, d,   n, x, y, colour) { # gems of its colour from (i, j) on
      colour = at(i, j, a, b, c, d)
      n = 0
      x = i + di
      y = j + dj
      while (at(x, y, a, b, c, d) == colour) { n++; x += di; y += dj }
      return n
    }
    function lines(i, j, a, b, c, d) {
      return 1 + run(i, j, 1, 0, a, b, c, d) + run(i, j, -1, 0, a, b, c, d) >= 3 ||
             1 + run(i, j, 0, 1, a, b, c, d) + run(i, j, 0, -1, a, b, c, d) >= 3
    }
    function matches(i, j, ti, tj) {
      if (!plain(i, j) || !plain(ti, tj) || g[i, j] == g[ti, tj]) return -1
      return lines(i, j, i, j, ti, tj) || lines(ti, tj, i, j, ti, tj)
    }
    {
      for (r = 0; r < 8; r++) for (i = 0; i < 8; i++) {
        g[i, 7 - r] = substr($(r + 1), i + 1, 1)
        t[i, 7 - r] = substr($(r + 9), i + 1, 1)
      }
      sx = $17; sy = $18
      for (i = 1; i < 7; i++) for (j = 1; j < 7; j++) {
        h = matches(i, j, i + sx, j); v = matches(i, j, i, j + sy)
        if (h >= 0 && v >= 0 && h != v) { print i, j; exit }
      }
    }'
}
diagonal_scripts=0
for board in 1 2 3; do
  read -r -a rows <<<"$(first_board "$board" $((board + 6)))"
  [ ${#rows[@]} -eq 16 ] || { echo "cross-check: no first board of stage $board" >&2; exit 1; }
  for diagonal in "1 1" "1 -1" "-1 1" "-1 -1"; do
    read -r sx sy <<<"$diagonal"
    cell=$(one_sided_gem "${rows[@]}" "$sx" "$sy")
    [ -n "$cell" ] || continue
    read -r i j <<<"$cell"
    x1=$((40 + 80 * i))
    y1=$((137 + 81 * j))
    x2=$(awk -v a="$x1" -v s="$sx" 'BEGIN { printf "%.9g", a + s * 30.25 }')
    y2=$(awk -v a="$y1" -v s="$sy" 'BEGIN { printf "%.9g", a + s * 30.25 }')
    for end in "$x2 $y2" "$(next_float "$x2" 1) $y2" "$(next_float "$x2" -1) $y2" \
               "$x2 $(next_float "$y2" 1)" "$x2 $(next_float "$y2" -1)"; do
      name=swipes-$diagonal_scripts
      printf '10 tap 320 155\n60 tap 320 40\n100 swipe %s %s %s\n130 dump\n300 dump\n301 quit\n' \
        "$x1" "$y1" "$end" >"$work/$name.script"
      echo "$name --start game --stage $board --seed $((board + 6)) --epoch 0" \
           "--script $work/$name.script" >>"$runs"
      diagonal_scripts=$((diagonal_scripts + 1))
    done
  done
done
# A slope that float rounding puts on the diagonal, from the first board.
printf '10 tap 320 155\n60 tap 320 40\n100 swipe 120 299 176.5685425 242.4314575\n300 dump\n301 quit\n' \
  >"$work/swipes-rounded.script"
echo "swipes-rounded --start game --stage 1 --seed 7 --epoch 0" \
     "--script $work/swipes-rounded.script" >>"$runs"

# run_all LAUNCHER BIN OUTDIR: every run, traces into OUTDIR.
run_all() {
  local launcher=$1 bin=$2 out=$3
  mkdir -p "$out"
  export launcher bin out
  # shellcheck disable=SC2016
  xargs -P "$jobs" -L 1 bash -c '
    name=$0; data=$(mktemp -d)
    $launcher "$bin" --headless --data-dir "$data" --trace "$out/$name.jsonl" "$@" \
      >"$out/$name.out" 2>&1 || echo "exit status $?" >>"$out/$name.out"
    rm -rf "$data"' <"$runs"
}
lab_run() { # LAUNCHER LAB OUTDIR: a small lab run, two workers
  local launcher=$1 lab=$2 out=$3 status=0
  $launcher "$lab" --stages 1,2,40,80 --runs 2 --bot novice,greedy --jobs 2 --quiet \
    --out "$out" >"$out.log" 2>&1 || status=$?
  [ $status -eq 0 ] || echo "exit status $status" >>"$out.log"
  return 0
}

first_difference() { # REF OTHER: the first line where they differ
  local line
  line=$({ cmp "$1" "$2" 2>/dev/null || true; } | sed -n 's/.*line \([0-9]*\).*/\1/p')
  if [ -z "$line" ]; then
    echo "      (one ends first: $(wc -l <"$1") lines against $(wc -l <"$2"))"
    return
  fi
  echo "      line $line, reference: $(sed -n "${line}p" "$1" | cut -c1-160)"
  echo "      line $line, this one:  $(sed -n "${line}p" "$2" | cut -c1-160)"
}

run_all "" "$reference_bin" "$work/reference"
lab_run "" "$reference_lab" "$work/reference-lab"
if [ ! -f "$work/reference-lab/stages.csv" ]; then
  echo "cross-check: the reference lab run failed:" >&2
  cat "$work/reference-lab.log" >&2
  exit 1
fi

status=0
summary=()
for t in "${checked[@]}"; do
  launcher=$(launcher_for "$t")
  run_all "$launcher" "$root/build/cross-$t/desktop/tellumbo" "$work/$t"
  lab_run "$launcher" "$root/build/cross-$t/desktop/tellumbo-lab" "$work/$t-lab"
  declare -A same=() total=()
  while read -r name _; do
    kind=${name%%-*}
    kind=${kind%%[0-9]*}
    total[$kind]=$((${total[$kind]:-0} + 1))
    if cmp -s "$work/reference/$name.jsonl" "$work/$t/$name.jsonl"; then
      same[$kind]=$((${same[$kind]:-0} + 1))
    else
      status=1
      echo "cross-check: $t: $name differs from the reference"
      first_difference "$work/reference/$name.jsonl" "$work/$t/$name.jsonl"
    fi
  done <"$runs"
  lab_same=0
  for f in attempts.csv stages.csv report.json index.html; do
    if cmp -s "$work/reference-lab/$f" "$work/$t-lab/$f"; then
      lab_same=$((lab_same + 1))
    else
      status=1
      echo "cross-check: $t: the lab's $f differs from the reference"
      if [ -f "$work/$t-lab/$f" ]; then
        first_difference "$work/reference-lab/$f" "$work/$t-lab/$f"
      else
        echo "      (not written: $(tail -1 "$work/$t-lab.log"))"
      fi
    fi
  done
  summary+=("$(printf '%-14s stages %2d/%d  bot runs %2d/%d  swipe runs %2d/%d  lab files %d/4' "$t" \
    "${same[stage]:-0}" "${total[stage]}" "${same[bot]:-0}" "${total[bot]}" \
    "${same[swipes]:-0}" "${total[swipes]}" "$lab_same")")
  unset same total
done
end=$(date +%s)

echo "cross-check: traces and lab files against the reference ($reference_bin):"
for line in "${summary[@]}"; do
  echo "  $line"
done
echo "cross-check: builds $((built - start)) s, runs $((end - built)) s, $jobs jobs"
if [ $status -ne 0 ]; then
  echo "cross-check: the game does not play the same everywhere (traces in $work)" >&2
fi
exit $status
