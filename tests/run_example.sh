#!/bin/sh
# Runs the program on a copy of the example working directory and compares its output with
# the expected file, which the independent model must also agree with.
set -eu
program=$1 examples=$2 python=$3 model=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$examples/survey/." "$work/"
(cd "$work" && "$program")
cmp "$work/corrected/stnab042.raw" "$examples/expected/stnab042.raw"
"$python" "$model" --check "$work" "$examples/expected/stnab042.raw"
