#!/bin/bash
# A cruise spread over several hosts with GNU parallel: the data set directories (on a file
# system every host sees, by the same paths) go out in groups of DIRS_PER_CALL to the hosts
# of HOSTFILE (one ssh login a line; ":" is this machine), where obr runs each group, as many
# data sets at once as that host's CPUs. One report for the cruise comes out on standard
# output, in the order of the directories given.
#
#   examples/cruise-parallel.sh hosts.txt /data/cruise/*/ > cruise-report.tsv
#
# obr must be on every host's PATH (or OBR names it by a path valid on every host). The exit
# status is 0 when every data set worked; otherwise the number of groups that had a failing
# data set, as GNU parallel counts them.
set -euo pipefail

hostfile=${1:?usage: cruise-parallel.sh HOSTFILE DIR...}
shift
per_call=${DIRS_PER_CALL:-16}
program=${OBR:-obr}

# Every group prints the report's header line; only the first one is kept.
printf '%s\n' "$@" |
  parallel --will-cite --keep-order --sshloginfile "$hostfile" -N "$per_call" \
    "$program" --report -- {} |
  awk 'NR == 1 || $0 !~ /^directory\t/'
