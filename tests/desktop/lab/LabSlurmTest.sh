#!/usr/bin/env bash
# A Slurm cluster of one node, on this machine, for as long as the test runs:
# munged on a socket of its own with a key made now, slurmctld and slurmd
# with a configuration, state and spool in a scratch folder (no cgroups:
# proctrack/linuxproc, task/none), all stopped at the end. tools/lab-slurm.sh
# then runs stages 1–6, 3 runs, every bot, as 4 shards and a merge job, and
# the report must be the one a single run writes, byte for byte.
#
#   LabSlurmTest.sh LAB SOURCE_DIR
#
# Exit status 77 (skipped) where the daemons cannot run here, with the reason
# and their logs; 0 when the files are the same, 1 otherwise.
set -uo pipefail
lab=$1
source_dir=$2
skip() {
  echo "SKIPPED: $*" >&2
  exit 77
}

if [ "$(id -u)" -ne 0 ]; then
  # slurmd starts jobs as their user, which takes root.
  if sudo -n true 2>/dev/null; then
    exec sudo -n --preserve-env=PATH,ASAN_OPTIONS,UBSAN_OPTIONS bash "$0" "$@"
  fi
  skip "not root and no sudo without a password: slurmd cannot start jobs"
fi
for program in munged slurmctld slurmd sbatch scontrol sinfo; do
  command -v "$program" >/dev/null || PATH=$PATH:/usr/sbin
  command -v "$program" >/dev/null ||
    skip "no $program (Debian's slurm-wlm and munge: tools/install-deps.sh installs them)"
done

started=$(date +%s.%N)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tellumbo-slurm-XXXXXX")
chmod 755 "$scratch"
export SLURM_CONF=$scratch/slurm.conf
# The key's folder is the daemon's alone; the socket's must let others in.
munge_socket=$scratch/munge-socket/socket

stop_cluster() {
  # scontrol asks both daemons to end (it would wait a minute for a
  # controller that never started); those that do not are ended by pid.
  [ -s "$scratch/slurmctld.pid" ] && timeout 20 scontrol shutdown >/dev/null 2>&1
  for pidfile in "$scratch/slurmctld.pid" "$scratch/slurmd.pid"; do
    [ -s "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -TERM "$pid"
  done
  [ -S "$munge_socket" ] && munged -s --socket="$munge_socket" >/dev/null 2>&1
  rm -rf "$scratch"
}
trap stop_cluster EXIT
show_logs() {
  for log in "$scratch"/munge/munged.log "$scratch"/slurmctld.log "$scratch"/slurmd.log \
    "$scratch"/shared/logs/*; do
    [ -f "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
  done >&2
}

# Two free ports on the loopback: nothing answers on them now.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
  done
}
ctld_port=$(free_port)
slurmd_port=$(free_port)
[ "$ctld_port" = "$slurmd_port" ] && slurmd_port=$((ctld_port + 1))

mkdir -p "$scratch/munge" "$scratch/munge-socket" "$scratch/state" "$scratch/spool"
chmod 700 "$scratch/munge"
chmod 755 "$scratch/munge-socket"
head -c 1024 /dev/urandom >"$scratch/munge/key"
chmod 600 "$scratch/munge/key"
if ! munged --socket="$munge_socket" --key-file="$scratch/munge/key" \
  --log-file="$scratch/munge/munged.log" --pid-file="$scratch/munge/munged.pid" \
  --seed-file="$scratch/munge/seed" 2>"$scratch/munge/start.err"; then
  cat "$scratch/munge/start.err" >&2
  show_logs
  skip "munged would not start"
fi

node=$(hostname -s)
cpus=$(nproc)
cat >"$SLURM_CONF" <<EOF
ClusterName=tellumbo-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_socket
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=lab Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF

# -i: a fresh state, whatever the scratch folder held.
if ! slurmctld -i -f "$SLURM_CONF" 2>"$scratch/slurmctld.err" ||
  ! slurmd -f "$SLURM_CONF" 2>"$scratch/slurmd.err"; then
  cat "$scratch"/*.err >&2
  show_logs
  skip "slurmctld or slurmd would not start"
fi
for _ in $(seq 1 100); do
  sinfo -h -o %T 2>/dev/null | grep -qx idle && break
  sleep 0.1
done
if ! sinfo -h -o %T 2>/dev/null | grep -qx idle; then
  sinfo >&2
  show_logs
  skip "the node did not come up"
fi
up=$(date +%s.%N)

run=(--stages 1-6 --runs 3)
"$lab" "${run[@]}" --jobs 2 --out "$scratch/single" --quiet || { echo "the single run failed" >&2; exit 1; }
"$source_dir/tools/lab-slurm.sh" --shared "$scratch/shared" --shards 4 --cpus 1 \
  --partition lab --time 10 --wait --lab "$lab" -- "${run[@]}" >"$scratch/submit.out" 2>&1
status=$?
cat "$scratch/submit.out"
if [ "$status" -ne 0 ]; then
  echo "the Slurm run failed ($status)" >&2
  show_logs
  exit 1
fi

same=1
for file in attempts.csv stages.csv report.json index.html; do
  cmp "$scratch/single/$file" "$scratch/shared/report/$file" || same=0
done
diff -r "$scratch/single" "$scratch/shared/report" >/dev/null || same=0
ls "$scratch/shared/parts"
done_at=$(date +%s.%N)
echo "figures: cluster up in $(echo "$up - $started" | bc) s; single run and 4 shards with" \
  "their merge in $(echo "$done_at - $up" | bc) s; $cpus CPUs"
if [ "$same" -ne 1 ]; then
  echo "the merged report differs from the single run's" >&2
  exit 1
fi
echo "the merged report of 4 Slurm shards is the single run's, byte for byte"
