#!/usr/bin/env bash
# kraum-hill's shards as a Slurm job array on a one-node cluster on this
# machine: starts munged, slurmctld and slurmd with a configuration of their
# own in a temporary folder, submits the array and the merge through
# scripts/hill-slurm.sh, waits for them (bounded), compares the merged output
# with the unsharded run, and stops the daemons it started by their PID files.
# The cluster needs no cgroup file system and no resolvable host name (the
# node is 127.0.0.1), so it also comes up in a container or chroot. If Slurm
# is missing or its daemons still do not come up, the test says why, shows
# their logs and is skipped (status 77); with KRAUM_SYSTEM_TESTS=1 (CI) it
# fails instead.
#
#   hill_slurm_test.sh KRAUM_HILL SOURCE_DIR
set -euo pipefail
hill=$1
source_dir=$2
shards=3

T=$(mktemp -d /tmp/kraum-slurm.XXXXXX)
chmod 711 "$T"
show_logs() {
  for log in "$T"/*.log "$T"/*.err; do
    [ -f "$log" ] || continue
    echo "--- $log"
    tail -n 40 "$log"
  done >&2
}
stop_daemons() {
  for name in slurmd slurmctld munged; do
    [ -f "$T/$name.pid" ] || continue
    pid=$(cat "$T/$name.pid")
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
}
cleanup() {
  status=$?
  stop_daemons
  if [ $status -ne 0 ]; then show_logs; fi
  rm -rf "$T"
  exit $status
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Slurm cannot run here: a skip, or a failure where the cluster must run.
cannot_start() {
  local why=$1 line
  for log in "$T"/*.log; do
    [ -f "$log" ] || continue
    line=$(grep -m1 -E 'error|fatal' "$log" || true)
    [ -n "$line" ] && why+=" (${log##*/}: $line)"
  done
  [ "${KRAUM_SYSTEM_TESTS:-}" = 1 ] && fail "$why"
  echo "SKIP: Slurm cannot start here: $why"
  exit 77
}

for program in munged mungekey slurmctld slurmd sbatch squeue sinfo scontrol; do
  command -v "$program" >/dev/null || cannot_start "$program is not installed (Debian: slurm-wlm, munge)"
done

# A port nobody listens on, from a range clear of the usual services.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
}

mungekey --create --keyfile="$T/munge.key"
chmod 600 "$T/munge.key"
munged --force --socket="$T/munge.sock" --key-file="$T/munge.key" --pid-file="$T/munged.pid" \
  --log-file="$T/munged.log" --seed-file="$T/munge.seed" || cannot_start "munged did not start"

mkdir -p "$T/spool/ctld" "$T/spool/d"
memory=$(awk '/MemTotal/ { print int($2 / 1024 / 2) }' /proc/meminfo)
ctld_port=$(free_port)
d_port=$(free_port)
while [ "$d_port" = "$ctld_port" ]; do d_port=$(free_port); done
cat >"$T/slurm.conf" <<CONF
ClusterName=kraumtest
SlurmctldHost=localhost(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$T/munge.sock
SlurmctldPort=$ctld_port
SlurmdPort=$d_port
StateSaveLocation=$T/spool/ctld
SlurmdSpoolDir=$T/spool/d
SlurmctldPidFile=$T/slurmctld.pid
SlurmdPidFile=$T/slurmd.pid
SlurmctldLogFile=$T/slurmctld.log
SlurmdLogFile=$T/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
PlugStackConfig=/dev/null
NodeName=localhost NodeAddr=127.0.0.1 NodeHostname=localhost CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
# slurmd loads a cgroup plugin even when nothing uses it, and the default one
# fails where no cgroup file system is mounted (a container or chroot). The
# plugin for version 1 needs the file system only when a job is put in a
# cgroup, which the process tracking and task plugins above never do.
echo "CgroupPlugin=cgroup/v1" >"$T/cgroup.conf"
export SLURM_CONF=$T/slurm.conf

slurmctld -i || cannot_start "slurmctld did not start"
slurmd -N localhost || cannot_start "slurmd did not start"
state=""
for _ in $(seq 60); do
  state=$(sinfo -h -o %t 2>/dev/null || true)
  [ "$state" = idle ] && break
  sleep 0.5
done
[ "$state" = idle ] || cannot_start "the node did not become idle (state: '$state')"

work=$T/work
mkdir -p "$work"
chmod 755 "$work"
args=(-r 10 --seed 3 --matrix "$source_dir/warriors")
read -r array merge < <("$source_dir/scripts/hill-slurm.sh" "$shards" "$work" "$hill" "${args[@]}")
[ -n "$array" ] && [ -n "$merge" ] || fail "submission gave no job ids"

for _ in $(seq 600); do
  [ -z "$(squeue -h 2>/dev/null)" ] && break
  sleep 0.5
done
[ -z "$(squeue -h)" ] || { squeue >&2; fail "jobs still queued after 300 s"; }
merge_state=$(scontrol show job "$merge" | grep -o 'JobState=[A-Z_]*')
[ "$merge_state" = JobState=COMPLETED ] || fail "merge job: $merge_state"
for ((i = 1; i <= shards; i++)); do
  grep -q '^shard '"$i/$shards"'$' "$work/shard-$i.results" || fail "shard $i wrote no results"
done

"$hill" "${args[@]}" >"$T/whole.out"
cmp "$T/whole.out" "$work/hill.out" || {
  diff "$T/whole.out" "$work/hill.out" >&2 || true
  fail "the merged output differs from the unsharded run"
}
echo "PASS: $shards shards on Slurm merge into the unsharded output"
