#!/bin/bash
# Submits a cruise to Slurm: one array task (examples/cruise-slurm.sh) for each share of
# DIRS_PER_TASK (default 64) of the data set directories listed in DIRLIST, each writing its
# report into REPORTS; the SBATCH-OPTIONs go to sbatch as they are. Prints the job's id.
#
#   ls -d /data/cruise/*/ > cruise-dirs.txt
#   examples/submit-cruise.sh cruise-dirs.txt reports --cpus-per-task=8 --partition=main
#
# REPORTS must hold no reports of an earlier cruise. With --wait it returns once every task
# has ended, with sbatch's status. Then
#
#   examples/merge-reports.sh cruise-dirs.txt reports > cruise-report.tsv
#
# obr is the program OBR names, else obr on the PATH, else obr beside this script; the tasks
# are given its full path in OBR.
set -euo pipefail

usage="usage: submit-cruise.sh DIRLIST REPORTS [SBATCH-OPTION...]"
dirlist=${1:?$usage}
reports=${2:?$usage}
shift 2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
per_task=${DIRS_PER_TASK:-64}
case $per_task in
  '' | *[!0-9]* | 0*) echo "submit-cruise.sh: DIRS_PER_TASK=$per_task is no whole number" >&2
                      exit 2 ;;
esac

if [ -n "${OBR:-}" ]; then
  program=$OBR
elif ! program=$(command -v obr); then
  program=$here/obr
fi
if ! program=$(command -v "$program"); then
  echo "submit-cruise.sh: obr not found: set OBR to its path, or put it on the PATH or" \
       "beside this script" >&2
  exit 127
fi
case $program in /*) ;; *) program=$PWD/$program ;; esac

directories=$(grep -c '' "$dirlist" || true)
if [ "$directories" -eq 0 ]; then
  echo "submit-cruise.sh: $dirlist lists no directories" >&2
  exit 2
fi
tasks=$(((directories + per_task - 1) / per_task))
# The merge takes every report it finds there: one of an earlier cruise would stand in for a
# task of this one that wrote none.
shopt -s nullglob
earlier=("$reports"/report-*.tsv)
if [ ${#earlier[@]} -ne 0 ]; then
  echo "submit-cruise.sh: $reports already holds reports (${earlier[0]}): remove them or" \
       "name another directory" >&2
  exit 2
fi
mkdir -p "$reports"
dirlist=$(cd "$(dirname "$dirlist")" && pwd)/$(basename "$dirlist")
reports=$(cd "$reports" && pwd)

# The job's id is printed as soon as sbatch tells it, also when --wait keeps sbatch until
# the job has ended; the status is sbatch's.
status=0
OBR=$program DIRS_PER_TASK=$per_task sbatch --parsable --array=0-$((tasks - 1)) \
  --output="$reports/slurm-%A_%a.log" "$@" "$here/cruise-slurm.sh" "$dirlist" "$reports" |
  { if IFS= read -r job; then echo "${job%%;*}"; fi; cat; } || status=$?
exit "$status"
