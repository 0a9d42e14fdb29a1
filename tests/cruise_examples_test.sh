#!/bin/bash
# The cluster examples, run on this machine: the Slurm script's per-task part with the
# array index set by hand, and the GNU parallel script with this machine as its only host
# (skipped with a message where GNU parallel is not installed).
set -euo pipefail
program=$1 make_dataset=$2 examples=$3 python=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
check() {  # what, then the command that must succeed
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "failed: $what"; fi
}

for k in 1 2 3 4 5; do
  "$python" "$make_dataset" "$work/set$k" --records 60 --samples 3 --seed "$k" --number "$k"
done
printf '%s\n' "$work"/set* > "$work/dirs.txt"

# Task 1 of shares of two: the third and fourth directories, and only those.
SLURM_ARRAY_TASK_ID=1 SLURM_CPUS_PER_TASK=2 DIRS_PER_TASK=2 OBR=$program \
  bash "$examples/cruise-slurm.sh" "$work/dirs.txt" "$work/reports"
check "the task's report lists its share" \
  test "$(cut -f1 "$work/reports/report-1.tsv" | tr '\n' ' ')" = "directory $work/set3 $work/set4 "
check "the task ran its share and nothing else" \
  test -f "$work/set3/corrected/stnab003.raw" -a -f "$work/set4/corrected/stnab004.raw" \
  -a ! -e "$work/set2/corrected/stnab002.raw" -a ! -e "$work/set5/corrected/stnab005.raw"
# Task 2 holds the fifth directory alone; task 3 is past the end and does nothing.
SLURM_ARRAY_TASK_ID=2 DIRS_PER_TASK=2 OBR=$program \
  bash "$examples/cruise-slurm.sh" "$work/dirs.txt" "$work/reports"
SLURM_ARRAY_TASK_ID=3 DIRS_PER_TASK=2 OBR=$program \
  bash "$examples/cruise-slurm.sh" "$work/dirs.txt" "$work/reports" 2>/dev/null
check "the last task's report" test "$(wc -l < "$work/reports/report-2.tsv")" -eq 2
check "no report past the end" test ! -e "$work/reports/report-3.tsv"
# A failing data set fails its task.
mkdir "$work/broken"
check "a failing data set fails the task" \
  bash -c "! SLURM_ARRAY_TASK_ID=0 OBR='$program' bash '$examples/cruise-slurm.sh' \
           <(echo '$work/broken') '$work/reports' 2>/dev/null"

if command -v parallel >/dev/null 2>&1; then
  echo ":" > "$work/hosts"
  DIRS_PER_CALL=2 OBR=$program bash "$examples/cruise-parallel.sh" "$work/hosts" "$work"/set* \
    > "$work/cruise.tsv"
  "$program" --report "$work"/set* > "$work/direct.tsv"
  check "GNU parallel's report equals one call's" cmp "$work/cruise.tsv" "$work/direct.tsv"
  check "a failing data set fails the cruise" \
    bash -c "! OBR='$program' bash '$examples/cruise-parallel.sh' '$work/hosts' \
             '$work/set1' '$work/broken' > /dev/null 2>&1"
else
  echo "skipped: GNU parallel is not installed (Debian: apt-get install parallel)"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
