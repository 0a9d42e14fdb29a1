#!/bin/bash
# A cruise spread over several hosts with GNU parallel: the data set directories (on a file
# system every host sees, by the same paths) go out in groups of DIRS_PER_CALL (default 16) to
# the hosts of HOSTFILE (one ssh login a line; ":" is this machine), where obr runs each group,
# as many data sets at once as that host's CPUs. One report for the cruise comes out on
# standard output, in the order of the directories given; on standard error the diagnostics of
# the data sets that failed, then the one summary line and the exit status of
# examples/merge-reports.sh: 0 when every data set worked, else the status of the first that
# failed or has no row.
#
#   examples/cruise-parallel.sh hosts.txt /data/cruise/*/ > cruise-report.tsv
#
# obr must be on every host's PATH, or OBR names it by a path valid on every host.
set -euo pipefail

usage="usage: cruise-parallel.sh HOSTFILE DIR..."
hostfile=${1:?$usage}
shift
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
per_call=${DIRS_PER_CALL:-16}
program=${OBR:-obr}
if ! command -v parallel >/dev/null; then
  echo "cruise-parallel.sh: GNU parallel is not installed" >&2
  exit 127
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' "$@" > "$work/dirs.txt"
# Every group's report, its header line included, in the order of the groups; a group whose
# data sets fail still gives its rows, and one whose host failed gives none (missing).
parallel --will-cite --keep-order --sshloginfile "$hostfile" -N "$per_call" \
  "$program" --report -- {} < "$work/dirs.txt" > "$work/report-groups.tsv" \
  2> "$work/groups.err" || true
# The diagnostics of the failing data sets as obr gives them, without each group's own
# summary line: the cruise's comes last.
grep -v -E '^obr: [0-9]+ of [0-9]+ data sets failed:' "$work/groups.err" >&2 || true
bash "$here/merge-reports.sh" "$work/dirs.txt" "$work"
