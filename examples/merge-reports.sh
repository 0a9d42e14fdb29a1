#!/bin/bash
# One report for a cruise from the reports of its parts (REPORTS/report-*.tsv, as the tasks
# of examples/cruise-slurm.sh write them): the header line, then one row for each directory
# of DIRLIST, in DIRLIST's order. Rows are found by the `directory` column and judged by the
# `status` column, whatever other columns the reports have. One line on standard error sums
# it up: the data sets, those that failed and those with no row (missing).
#
#   examples/merge-reports.sh cruise-dirs.txt reports > cruise-report.tsv
#
# The exit status is 0 when every data set worked; otherwise that of the first data set in
# DIRLIST's order that failed or is missing, a missing one counting as status 1.
set -euo pipefail

usage="usage: merge-reports.sh DIRLIST REPORTS"
dirlist=${1:?$usage}
reports=${2:?$usage}
[ -d "$reports" ] || { echo "merge-reports.sh: $reports is no directory" >&2; exit 2; }

shopt -s nullglob
parts=("$reports"/report-*.tsv)
status=0
awk -F '\t' -v parts=${#parts[@]} '
  FILENAME == ARGV[1] { wanted[++count] = $0; next }
  FNR == 1 {
    header = $0
    directory_column = status_column = 0
    for (k = 1; k <= NF; ++k) {
      if ($k == "directory") directory_column = k
      if ($k == "status") status_column = k
    }
    if (!directory_column || !status_column) {
      printf "merge-reports.sh: %s has no directory and status columns\n", FILENAME > "/dev/stderr"
      exit_status = 2
      exit
    }
    if (shown_header == "") shown_header = header
    else if (header != shown_header) {
      printf "merge-reports.sh: %s has other columns than the first report\n", FILENAME > "/dev/stderr"
      exit_status = 2
      exit
    }
    next
  }
  $0 == header { next }  # the header of a further part in the same file
  {
    # A directory listed twice has a row for each time, taken in turn.
    key = $directory_column SUBSEP (++seen[$directory_column])
    row[key] = $0
    row_status[key] = $status_column
  }
  END {
    if (exit_status) exit exit_status
    if (shown_header != "") print shown_header
    for (k = 1; k <= count; ++k) {
      key = wanted[k] SUBSEP (++taken[wanted[k]])
      if (!(key in row)) {
        ++missing
        if (!first) first = 1
        continue
      }
      print row[key]
      if (row_status[key] != "0") {
        ++failed
        if (!first) first = row_status[key] + 0 ? row_status[key] + 0 : 1
      }
    }
    printf "merge-reports.sh: %d data sets, %d failed, %d missing\n", count, failed, missing > "/dev/stderr"
    exit first
  }' "$dirlist" "${parts[@]}" || status=$?
exit "$status"
