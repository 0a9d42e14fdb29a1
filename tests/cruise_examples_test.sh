#!/bin/bash
# The cluster examples on this machine, without a scheduler:
#   recipes: the Slurm task script with the array index set by hand, and merge-reports.sh on
#            the reports of such tasks and on reports of its own making;
#   parallel: the GNU parallel script with this machine as its only host (skipped, with
#            status 77, where GNU parallel is not installed).
# The same recipes under a real Slurm are slurm_cruise_test.sh's.
#
#   cruise_examples_test.sh recipes|parallel OBR MAKE_DATASET EXAMPLES PYTHON
set -euo pipefail
part=$1 program=$2 make_dataset=$3 examples=$4 python=$5
if [ "$part" = parallel ] && ! command -v parallel >/dev/null 2>&1; then
  echo "skipped: GNU parallel is not installed (Debian: apt-get install parallel)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# Seven data sets; the third lacks its ship track file (status 24), the sixth its control
# file's values (an empty obr.inp, status 24 as well).
for k in 1 2 3 4 5 6 7; do
  "$python" "$make_dataset" "$work/set$k" --records 60 --samples 3 --seed "$k" --number "$k" \
    > /dev/null
  echo "$work/set$k" >> "$work/dirs.txt"
done
rm "$work/set3/shipcr003.dat"
: > "$work/set6/obr.inp"
cp -r "$work" "$work.alone"
trap 'rm -rf "$work" "$work.alone"' EXIT
sed "s|$work|$work.alone|" "$work/dirs.txt" > "$work/alone.txt"
mapfile -t alone < "$work/alone.txt"
alone_status=0
"$program" --report -- "${alone[@]}" 2> /dev/null | sed "s|$work.alone|$work|g" \
  > "$work/alone.tsv" || alone_status=$?

task() {  # index, last index, then more environment; runs one task of shares of two
  local index=$1 last=$2
  shift 2
  env SLURM_ARRAY_TASK_ID="$index" SLURM_ARRAY_TASK_MAX="$last" DIRS_PER_TASK=2 OBR="$program" \
    "$@" bash "$examples/cruise-slurm.sh" "$work/dirs.txt" "$work/reports"
}

recipes() {
  # Task 1 of shares of two: the third and fourth directories, and only those; the third
  # fails, and the task still ends with 0, having written its report.
  local status=0
  task 1 3 SLURM_CPUS_PER_TASK=2 2> /dev/null || status=$?
  check "a task with a failing data set ends with 0: $status" test "$status" -eq 0
  check "the task's report lists its share" \
    test "$(cut -f1 "$work/reports/report-001.tsv" | tr '\n' ' ')" = \
    "directory $work/set3 $work/set4 "
  check "the task ran its share and nothing else" \
    test -f "$work/set4/corrected/stnab004.raw" -a ! -e "$work/set2/corrected/stnab002.raw" \
    -a ! -e "$work/set5/corrected/stnab005.raw"
  task 0 3 && task 2 3 2> /dev/null && task 3 3
  check "the last task's report holds its one data set" \
    test "$(wc -l < "$work/reports/report-003.tsv")" -eq 2
  task 4 3 2> /dev/null
  check "no report past the end" test ! -e "$work/reports/report-004.tsv"
  # Report names have as many digits as the array's last task, three at least.
  mkdir "$work/wide"
  SLURM_ARRAY_TASK_ID=3 SLURM_ARRAY_TASK_MAX=1200 DIRS_PER_TASK=2 OBR=$program \
    bash "$examples/cruise-slurm.sh" "$work/dirs.txt" "$work/wide"
  check "a task of 1201 is named with four digits" test -f "$work/wide/report-0003.tsv"

  # Without obr, a clear message and nothing written, whatever the environment holds.
  local message
  message=$(env -u OBR PATH=/usr/bin:/bin SLURM_ARRAY_TASK_ID=0 \
              bash "$examples/cruise-slurm.sh" "$work/dirs.txt" "$work/none" 2>&1) && status=0 \
    || status=$?
  check "without obr: status 127 and a message: $message" \
    test "$status" -eq 127 -a -n "$(grep 'obr not found' <<< "$message")"
  check "without obr nothing is written" test ! -e "$work/none"
  message=$(SLURM_ARRAY_TASK_ID=0 OBR=$work/nothing-here \
              bash "$examples/cruise-slurm.sh" "$work/dirs.txt" "$work/none" 2>&1) && status=0 \
    || status=$?
  check "OBR naming no program: status 127 and a message: $message" \
    test "$status" -eq 127 -a ! -e "$work/none"

  # A task run again that fails leaves no report, not the earlier run's: else the merge would
  # take the earlier rows for this run's.
  mkdir "$work/again"
  SLURM_ARRAY_TASK_ID=1 DIRS_PER_TASK=2 OBR=$program \
    bash "$examples/cruise-slurm.sh" "$work/dirs.txt" "$work/again" 2> /dev/null
  message=$(SLURM_ARRAY_TASK_ID=1 DIRS_PER_TASK=2 OBR=/bin/false \
              bash "$examples/cruise-slurm.sh" "$work/dirs.txt" "$work/again" 2>&1) && status=0 \
    || status=$?
  check "a task run again that fails: status 1, no report: $message" \
    test "$status" -eq 1 -a ! -e "$work/again/report-000.tsv" -a ! -e "$work/again/report-001.tsv"
  check "a task whose obr wrote nothing says so: $message" \
    test "$message" = "cruise-slurm.sh: obr ended with status 1 and reported 0 of 2 data sets"

  # A submission into a directory that holds reports of an earlier cruise is refused before
  # anything is submitted: the merge would take those for the tasks of this one.
  mkdir -p "$work/bin"
  printf '#!/bin/sh\ntouch "%s/submitted"\necho 1\n' "$work" > "$work/bin/sbatch"
  chmod +x "$work/bin/sbatch"
  SLURM_ARRAY_TASK_ID=1 DIRS_PER_TASK=2 OBR=$program \
    bash "$examples/cruise-slurm.sh" "$work/dirs.txt" "$work/again" 2> /dev/null
  message=$(PATH=$work/bin:$PATH OBR=$program \
              bash "$examples/submit-cruise.sh" "$work/dirs.txt" "$work/again" 2>&1) && status=0 \
    || status=$?
  check "a submission over earlier reports is refused: $status $message" \
    test "$status" -eq 2 -a ! -e "$work/submitted" -a -n "$(grep 'already holds reports' <<< "$message")"
  rm "$work/again/report-001.tsv"
  message=$(PATH=$work/bin:$PATH OBR=$program \
              bash "$examples/submit-cruise.sh" "$work/dirs.txt" "$work/again" 2>&1) && status=0 \
    || status=$?
  check "a submission into a directory without reports goes on: $status $message" \
    test "$status" -eq 0 -a -e "$work/submitted" -a "$message" = 1

  # With --wait, the job's id comes out while sbatch still waits for the job, and the status
  # is sbatch's: here an sbatch that holds on until the test opens its FIFO, then fails.
  mkdir "$work/waiting"
  mkfifo "$work/go"
  printf '#!/bin/sh\necho "4711;obrtest"\nread -r go < "%s/go"\nexit 3\n' "$work" \
    > "$work/waiting/sbatch"
  chmod +x "$work/waiting/sbatch"
  local first last submission
  exec {submission}< <(PATH=$work/waiting:$PATH OBR=$program bash "$examples/submit-cruise.sh" \
                         "$work/dirs.txt" "$work/fresh" --wait && echo "status 0" \
                         || echo "status $?")
  IFS= read -r -t 60 first <&"$submission" || first=
  echo go > "$work/go"
  IFS= read -r -t 60 last <&"$submission" || last=
  exec {submission}<&-
  check "with --wait the job's id comes before sbatch ends: $first" test "$first" = 4711
  check "the submission's status is sbatch's: $last" test "$last" = "status 3"

  # The tasks' reports merged: the single run's report, its status and a summary.
  status=0
  bash "$examples/merge-reports.sh" "$work/dirs.txt" "$work/reports" > "$work/merged.tsv" \
    2> "$work/summary.txt" || status=$?
  check "the merged report equals one obr --report" cmp "$work/merged.tsv" "$work/alone.tsv"
  check "the merge's status is the first failing data set's: $status, obr's $alone_status" \
    test "$status" -eq 24 -a "$alone_status" -eq 24
  check "the summary line: $(cat "$work/summary.txt")" \
    test "$(cat "$work/summary.txt")" = "merge-reports.sh: 7 data sets, 2 failed, 0 missing"

  merge_cases
}

# merge-reports.sh on reports of its own making: rows in another order and with other columns,
# one row missing, and the status rules.
merge_cases() {
  local reports=$work/made status
  mkdir "$reports"
  printf 'a\nb\nc\nd\n' > "$work/abcd.txt"
  # The columns in another order and one more, as a later report may have them.
  printf 'status\tmessage\tdirectory\n0\t\tc\n7\tbad\tb\n' > "$reports/report-001.tsv"
  printf 'status\tmessage\tdirectory\n0\t\ta\n9\tworse\td\n' > "$reports/report-000.tsv"
  status=0
  bash "$examples/merge-reports.sh" "$work/abcd.txt" "$reports" > "$work/m.tsv" \
    2> "$work/m.err" || status=$?
  check "rows in DIRLIST's order, whatever the reports' order" \
    test "$(cut -f3 "$work/m.tsv" | tr '\n' ' ')" = "directory a b c d "
  check "the status of the first failing in DIRLIST's order (7, not 9): $status" \
    test "$status" -eq 7
  check "summary: $(cat "$work/m.err")" \
    test "$(cat "$work/m.err")" = "merge-reports.sh: 4 data sets, 2 failed, 0 missing"
  printf 'a\nb\nc\nd\ne\n' > "$work/abcde.txt"
  printf 'status\tmessage\tdirectory\n0\t\tc\n0\t\tb\n' > "$reports/report-001.tsv"
  printf 'status\tmessage\tdirectory\n0\t\ta\n0\t\td\n' > "$reports/report-000.tsv"
  status=0
  bash "$examples/merge-reports.sh" "$work/abcde.txt" "$reports" > /dev/null 2> "$work/m.err" \
    || status=$?
  check "a data set with no row is missing, and the status is not 0: $status" \
    test "$status" -ne 0
  check "summary with a missing one: $(cat "$work/m.err")" \
    test "$(cat "$work/m.err")" = "merge-reports.sh: 5 data sets, 0 failed, 1 missing"
  status=0
  bash "$examples/merge-reports.sh" "$work/abcd.txt" "$reports" > /dev/null 2>&1 || status=$?
  check "every data set worked: status 0" test "$status" -eq 0
}

parallel_cruise() {
  echo ":" > "$work/hosts"
  local status=0
  DIRS_PER_CALL=2 OBR=$program bash "$examples/cruise-parallel.sh" "$work/hosts" \
    $(cat "$work/dirs.txt") > "$work/cruise.tsv" 2> "$work/summary.txt" || status=$?
  check "GNU parallel's report equals one call's" cmp "$work/cruise.tsv" "$work/alone.tsv"
  check "GNU parallel's status is the first failing data set's: $status" test "$status" -eq 24
  check "one summary line for the cruise, and last: $(tail -1 "$work/summary.txt")" \
    test "$(grep -c 'data sets' "$work/summary.txt")" -eq 1 -a \
    "$(tail -1 "$work/summary.txt")" = "merge-reports.sh: 7 data sets, 2 failed, 0 missing"
  check "the failing data sets' diagnostics are told" \
    grep -q "severe (24): end-of-file during read, unit 1, file $work/set3/shipcr003.dat" \
    "$work/summary.txt"
  status=0
  DIRS_PER_CALL=2 OBR=$program bash "$examples/cruise-parallel.sh" "$work/hosts" \
    "$work/set1" "$work/set2" > /dev/null 2>&1 || status=$?
  check "a cruise that works ends with 0: $status" test "$status" -eq 0
}

case $part in
  recipes) recipes ;;
  parallel) parallel_cruise ;;
esac
end_checks
