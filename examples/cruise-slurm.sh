#!/bin/bash
# One task of a cruise on a Slurm cluster: task k of the job array runs obr over its share of
# the data set directories listed in DIRLIST (one a line, on a file system every node sees),
# lines k*DIRS_PER_TASK+1 to (k+1)*DIRS_PER_TASK, on the CPUs Slurm gave it, and writes the
# share's report to REPORTS/report-NNN.tsv (NNN the task's number, with as many digits as the
# array's last task, so that the names sort in task order). examples/submit-cruise.sh submits
# the array; by hand:
#
#   export DIRS_PER_TASK=64
#   sbatch --array=0-$(( ($(wc -l < cruise-dirs.txt) + DIRS_PER_TASK - 1) / DIRS_PER_TASK - 1 )) \
#     examples/cruise-slurm.sh cruise-dirs.txt reports
#
# and examples/merge-reports.sh makes one report of the cruise from the tasks' reports.
# DIRS_PER_TASK (default 64) sets the share. obr is the program OBR names, else obr on the
# PATH, else obr beside this script (where Slurm runs a copy of it, only OBR and the PATH
# serve). A task ends with 0 once it has run its whole share and written its report; a data
# set that fails is told in the report, and does not fail the task.
#SBATCH --job-name=obr-cruise
#SBATCH --output=obr-cruise-%A_%a.log
set -euo pipefail

usage="usage: sbatch --array=0-N cruise-slurm.sh DIRLIST REPORTS"
dirlist=${1:?$usage}
reports=${2:?$usage}
task=${SLURM_ARRAY_TASK_ID:?run this as a Slurm array task ($usage)}
per_task=${DIRS_PER_TASK:-64}
last_task=${SLURM_ARRAY_TASK_MAX:-$task}
case $per_task in
  '' | *[!0-9]* | 0*) echo "cruise-slurm.sh: DIRS_PER_TASK=$per_task is no whole number" >&2
                      exit 2 ;;
esac

if [ -n "${OBR:-}" ]; then
  program=$OBR
elif ! program=$(command -v obr); then
  program=$(dirname "${BASH_SOURCE[0]}")/obr
fi
if ! command -v "$program" >/dev/null; then
  echo "cruise-slurm.sh: obr not found: set OBR to its path, or put it on the PATH" >&2
  exit 127
fi

mapfile -t dirs < <(sed -n "$((task * per_task + 1)),$(((task + 1) * per_task))p" "$dirlist")
if [ ${#dirs[@]} -eq 0 ]; then
  echo "cruise-slurm.sh: task $task has no directories in $dirlist" >&2
  exit 0
fi

# The CPUs Slurm gave the task: obr runs as many data sets at once as it may use, which is
# what Slurm's binding leaves it; --cpus-per-task also sets the count outright.
jobs=()
if [ -n "${SLURM_CPUS_PER_TASK:-}" ]; then jobs=(-j "$SLURM_CPUS_PER_TASK"); fi

mkdir -p "$reports"
width=${#last_task}
[ "$width" -ge 3 ] || width=3
report=$reports/report-$(printf "%0${width}d" "$task").tsv
# The report is put in place only once whole, so a task that is cut short leaves none; one
# left by an earlier run of the same task goes first, lest the merge take its rows for ours.
rm -f "$report"
status=0
"$program" "${jobs[@]}" --report -- "${dirs[@]}" > "$report.part" || status=$?
rows=$(($(wc -l < "$report.part") - 1))
[ "$rows" -ge 0 ] || rows=0
if [ "$rows" -ne ${#dirs[@]} ]; then
  echo "cruise-slurm.sh: obr ended with status $status and reported $rows of ${#dirs[@]}" \
       "data sets" >&2
  rm -f "$report.part"
  exit $((status == 0 ? 1 : status))
fi
mv "$report.part" "$report"
