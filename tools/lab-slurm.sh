#!/usr/bin/env bash
# Runs a level-lab run on a Slurm cluster: a job array with one task per
# shard, each playing its slice of the attempts into a folder every node
# shares, and a merge job that waits for all of them and writes the report —
# the four files the run writes on one machine, byte for byte.
#
#   tools/lab-slurm.sh --shared DIR --shards N [--cpus C] [--partition P]
#                      [--time T] [--lab PATH] [--tasks LIST] [--wait]
#                      [--sbatch OPTION]… [--] [LAB-ARGUMENTS…]
#
#   --shared DIR    a folder every node sees at the same path (NFS, Lustre, …):
#                   DIR/parts holds the shards' parts, DIR/report the report,
#                   DIR/logs Slurm's output of each task
#   --shards N      array tasks, one shard each
#   --cpus C        CPUs of each task, its workers (default 1)
#   --partition P   the partition (default: the cluster's)
#   --time T        each task's time limit, as sbatch takes it (e.g. 30, 2:00:00)
#   --lab PATH      the lab program, at a path every node can run (default:
#                   build/release/desktop/tellumbo-lab of this tree)
#   --tasks LIST    only these shards (e.g. 3 or 2,5-7): to go on with failed
#                   ones; the merge job waits for them
#   --wait          waits for the merge job and exits with its status
#   --sbatch OPT    one more option for every sbatch call (e.g. --account=A)
#   LAB-ARGUMENTS   the run: --stages, --runs, --seed, --bot, --layouts (a
#                   path every node sees); not --out, --resume, --shard, --jobs
#
# A task whose part is there already (a task that failed, was cancelled or
# timed out, then submitted again) goes on with it by --resume; a finished
# part costs nothing. Prints the two job ids.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '7,10p' "$0" | sed 's/^#//' >&2
  exit 2
}

shared="" shards="" cpus=1 partition="" time_limit="" lab="$root/build/release/desktop/tellumbo-lab"
tasks="" wait=0
sbatch_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --shared) shared=${2:?}; shift 2 ;;
    --shards) shards=${2:?}; shift 2 ;;
    --cpus) cpus=${2:?}; shift 2 ;;
    --partition) partition=${2:?}; shift 2 ;;
    --time) time_limit=${2:?}; shift 2 ;;
    --lab) lab=${2:?}; shift 2 ;;
    --tasks) tasks=${2:?}; shift 2 ;;
    --wait) wait=1; shift ;;
    --sbatch) sbatch_options+=("${2:?}"); shift 2 ;;
    --) shift; break ;;
    --help | -h) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) break ;;
  esac
done
lab_args=("$@")

[ -n "$shared" ] && [ -n "$shards" ] || usage
case "$shards" in '' | *[!0-9]* | 0*) echo "lab-slurm: --shards: a whole number from 1: '$shards'" >&2; exit 2 ;; esac
case "$cpus" in '' | *[!0-9]* | 0*) echo "lab-slurm: --cpus: a whole number from 1: '$cpus'" >&2; exit 2 ;; esac
case "$tasks" in *[!0-9,-]*) echo "lab-slurm: --tasks: numbers and ranges: '$tasks'" >&2; exit 2 ;; esac
for a in "${lab_args[@]}"; do
  case "$a" in
    --out | --resume | --shard | --jobs | --help | merge)
      echo "lab-slurm: '$a' is the script's to give, not the run's" >&2; exit 2 ;;
  esac
done
[ -x "$lab" ] || { echo "lab-slurm: no lab program at '$lab' (--lab)" >&2; exit 2; }
command -v sbatch >/dev/null || { echo "lab-slurm: no sbatch on the PATH" >&2; exit 2; }
lab=$(cd "$(dirname "$lab")" && pwd)/$(basename "$lab")
mkdir -p "$shared/parts" "$shared/logs"
shared=$(cd "$shared" && pwd)
# The run's arguments checked here, not on the cluster minutes later: the lab
# refuses them with its own message (a shard of nothing would be played).
"$lab" "${lab_args[@]}" --help >/dev/null

common=("${sbatch_options[@]}")
[ -n "$partition" ] && common+=("--partition=$partition")
[ -n "$time_limit" ] && common+=("--time=$time_limit")

# Each argument quoted for the job's shell as written here.
quoted=$(printf ' %q' "${lab_args[@]}")
parts=$shared/parts

array_id=$(sbatch --parsable "${common[@]}" --job-name=tellumbo-lab \
  --array="${tasks:-1-$shards}" --cpus-per-task="$cpus" --ntasks=1 \
  --output="$shared/logs/shard-%a-of-$shards.out" <<EOF
#!/bin/bash
set -eu
k=\$SLURM_ARRAY_TASK_ID
if [ -e $(printf '%q' "$parts")/part-\$k-of-$shards.jsonl ]; then
  where=(--resume $(printf '%q' "$parts"))
else
  where=(--out $(printf '%q' "$parts"))
fi
exec $(printf '%q' "$lab")$quoted --shard "\$k/$shards" --jobs $cpus "\${where[@]}" --quiet
EOF
)
array_id=${array_id%%;*}

part_list=""
for k in $(seq 1 "$shards"); do
  part_list+=" $(printf '%q' "$parts/part-$k-of-$shards.jsonl")"
done
wait_option=()
[ "$wait" = 1 ] && wait_option=(--wait)
echo "lab-slurm: shards: job $array_id"
status=0
merge_id=$(sbatch --parsable "${common[@]}" "${wait_option[@]}" --job-name=tellumbo-lab-merge \
  --dependency="afterok:$array_id" --kill-on-invalid-dep=yes --cpus-per-task=1 --ntasks=1 \
  --output="$shared/logs/merge.out" <<EOF
#!/bin/bash
exec $(printf '%q' "$lab") merge$part_list --out $(printf '%q' "$shared/report")
EOF
) || status=$?
echo "lab-slurm: merge: job ${merge_id%%;*} (report: $shared/report)"
exit $status
