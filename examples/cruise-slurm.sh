#!/bin/bash
# A cruise on a Slurm cluster: one array task for each share of the data set directories
# listed in DIRLIST (one directory a line, on a file system every node sees). Each task runs
# obr over its share, as many data sets at once as the CPUs Slurm gave it, and writes its
# report to REPORTS/report-TASK.tsv.
#
#   ls -d /data/cruise/*/ > cruise-dirs.txt
#   tasks=$(( ($(wc -l < cruise-dirs.txt) + 63) / 64 ))
#   sbatch --array=0-$((tasks - 1)) examples/cruise-slurm.sh cruise-dirs.txt reports
#
# and once every task is done, one report for the cruise:
#
#   awk 'FNR > 1 || NR == 1' reports/report-*.tsv > cruise-report.tsv
#
# DIRS_PER_TASK (default 64) sets the share; OBR names the program (default obr on the PATH).
# A task fails, and Slurm shows it, when one of its data sets fails.
#SBATCH --job-name=obr-cruise
#SBATCH --cpus-per-task=8
#SBATCH --output=obr-cruise-%A_%a.log
set -euo pipefail

dirlist=${1:?usage: cruise-slurm.sh DIRLIST REPORTS}
reports=${2:?usage: cruise-slurm.sh DIRLIST REPORTS}
task=${SLURM_ARRAY_TASK_ID:?run this as a Slurm array task (sbatch --array=...)}
per_task=${DIRS_PER_TASK:-64}
jobs=${SLURM_CPUS_PER_TASK:-1}

# The lines of this task's share, first=task*per_task+1 to (task+1)*per_task.
mapfile -t dirs < <(sed -n "$((task * per_task + 1)),$(((task + 1) * per_task))p" "$dirlist")
if [ ${#dirs[@]} -eq 0 ]; then
  echo "cruise-slurm.sh: task $task has no directories in $dirlist" >&2
  exit 0
fi
mkdir -p "$reports"
exec "${OBR:-obr}" -j "$jobs" --report -- "${dirs[@]}" > "$reports/report-$task.tsv"
