#!/bin/bash
# The Slurm recipes on a real Slurm: a cluster of one node, with fewer CPUs than this machine
# has, run by its own munge, slurmctld and slurmd (their own key, configuration, ports and
# state directories, all in a temporary directory), takes a cruise through
# examples/submit-cruise.sh --wait; the report that examples/merge-reports.sh makes of the
# tasks' reports, its summary and its status must be those of one obr --report over the same
# directories. The daemons are stopped by their process ids, also when a check fails. Skipped
# (status 77) where Slurm or munge is not installed, or without root, which the daemons need.
#
#   slurm_cruise_test.sh OBR MAKE_DATASET EXAMPLES PYTHON
set -euo pipefail
program=$(realpath "$1") make_dataset=$(realpath "$2") examples=$(realpath "$3") python=$4
SKIP=77

for tool in munged mungekey slurmctld slurmd sbatch; do
  if ! command -v "$tool" >/dev/null 2>&1 && ! [ -x "/usr/sbin/$tool" ]; then
    echo "skipped: $tool is not installed (Debian: apt-get install slurm-wlm munge)"
    exit $SKIP
  fi
done
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the Slurm daemons of this test run as root, and this is user $(id -un)"
  exit $SKIP
fi
PATH=$PATH:/usr/sbin

work=$(mktemp -d)
munged_pid=
pids=()  # the children of this shell: slurmctld and slurmd
stop_daemons() {
  local k
  for ((k = ${#pids[@]} - 1; k >= 0; --k)); do
    kill "${pids[k]}" 2>/dev/null || true
    wait "${pids[k]}" 2>/dev/null || true
  done
  pids=()
  # munged is no child of this shell (its starter returns), so its end is waited for by its id.
  if [ -n "$munged_pid" ]; then
    kill "$munged_pid" 2>/dev/null || true
    tail --pid="$munged_pid" -f /dev/null
    munged_pid=
  fi
}
trap 'stop_daemons; rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# munge wants every directory of its socket's path open to all for lookup; the temporary
# directories above this one may not be, which --force lets pass (the clients here are root).
chmod 711 "$work"
mkdir "$work/munge" "$work/state" "$work/spool"
chmod 711 "$work/munge"
mungekey -c -k "$work/munge/key" -b 1024
munged --force --socket="$work/munge/socket" --key-file="$work/munge/key" \
  --pid-file="$work/munge/pid" --log-file="$work/munge/log" --seed-file="$work/munge/seed"
# munged returns once its daemon serves the socket.
munged_pid=$(cat "$work/munge/pid")

# Two free ports of this machine for the controller and the node's daemon.
read -r controller_port node_port < <("$python" -c '
import socket
sockets = [socket.socket() for _ in range(2)]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(*[s.getsockname()[1] for s in sockets])')
machine_cpus=$(nproc --all)
node_cpus=$((machine_cpus > 2 ? 2 : 1))
node=obrnode
export SLURM_CONF=$work/slurm.conf
cat > "$SLURM_CONF" <<EOF
ClusterName=obrtest
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmUser=root
SlurmdUser=root
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SlurmdParameters=config_overrides
ReturnToService=2
MpiDefault=none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
NodeName=$node NodeAddr=127.0.0.1 CPUs=$node_cpus State=UNKNOWN
PartitionName=obrtest Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF

# The controller logs to a pipe that this shell reads until the controller says it serves;
# the reader goes on copying the log to a file, so the controller never writes into a closed
# pipe.
mkfifo "$work/ready"
slurmctld -D -v -f "$SLURM_CONF" 2> >(
  while IFS= read -r line; do
    printf '%s\n' "$line" >> "$work/slurmctld.log"
    case $line in *"Running as primary controller"*) echo ready >&3 ;; esac
  done 3> "$work/ready") &
pids+=($!)
ready=
read -r ready < "$work/ready" || true
if [ "$ready" != ready ]; then
  echo "failed: slurmctld did not start:"
  cat "$work/slurmctld.log"
  exit 1
fi
# The job waits for the node's daemon to register, so nothing waits for it here.
slurmd -D -f "$SLURM_CONF" -N "$node" 2> "$work/slurmd.log" &
pids+=($!)

# Eleven data sets, one task for each, so that the reports' names run past two digits of
# task number; the fourth fails for want of its ship track file, the ninth has no obr.inp.
mkdir "$work/cruise"
for k in $(seq 1 11); do
  "$python" "$make_dataset" "$work/cruise/set$k" --records 40 --samples 3 --seed "$k" \
    --number "$k" > /dev/null
  echo "$work/cruise/set$k" >> "$work/dirs.txt"
done
rm "$work/cruise/set4/shipcr004.dat"
rm "$work/cruise/set9/obr.inp"
cp -r "$work/cruise" "$work/alone"

status=0
(cd "$work" && DIRS_PER_TASK=1 OBR=$program timeout 300 \
   bash "$examples/submit-cruise.sh" dirs.txt reports --wait --job-name=obr-test) \
   > "$work/job.txt" || status=$?
check "every task ends with 0, though two of its data sets fail (sbatch: $status)" \
  test "$status" -eq 0
check "submit-cruise.sh prints the job's id: $(cat "$work/job.txt")" \
  grep -qxE '[0-9]+' "$work/job.txt"
names=$(cd "$work/reports" 2>/dev/null && printf '%s ' report-*.tsv || true)
expected=$(printf 'report-%03d.tsv ' $(seq 0 10))
check "one report for each task, named in task order: $names" test "$names" = "$expected"

status=0
bash "$examples/merge-reports.sh" "$work/dirs.txt" "$work/reports" > "$work/merged.tsv" \
  2> "$work/summary.txt" || status=$?
# The same directories in one call on this machine, as the data sets were before the cruise.
sed "s|$work/cruise|$work/alone|" "$work/dirs.txt" > "$work/alone.txt"
alone_status=0
mapfile -t alone_dirs < "$work/alone.txt"
"$program" --report -- "${alone_dirs[@]}" 2> /dev/null | sed "s|$work/alone|$work/cruise|g" \
  > "$work/alone.tsv" || alone_status=$?
check "the merged report equals one obr --report over the same directories" \
  cmp "$work/merged.tsv" "$work/alone.tsv"
check "the merge's status is that of the first failing data set: $status, $alone_status" \
  test "$status" -eq 24 -a "$alone_status" -eq 24
check "the summary: $(cat "$work/summary.txt")" \
  test "$(cat "$work/summary.txt")" = "merge-reports.sh: 11 data sets, 2 failed, 0 missing"
check "the corrected files are those of the run on this machine" \
  cmp "$work/cruise/set11/corrected/stnab011.raw" "$work/alone/set11/corrected/stnab011.raw"

stop_daemons
end_checks
