#!/usr/bin/env python3
"""Both tables of the report, and the four tables of obr --table, load as they are into pandas
(pandas.read_csv(sep="\\t")) and into R (read.delim), with the integer columns as integers and
the real ones as reals (NaN where a value was too wide for its field): the counts of the
shipped example and of an irregular data set, their events, and the example's tables.

    report_tables_load_test.py PROGRAM EXAMPLES_DIR PYTHON_WITH_PANDAS

Exits 77 (skipped) when neither pandas nor R is there.
"""
import os
import shutil
import subprocess
import sys
import tempfile

COUNT_COLUMNS = ["records", "triples_l", "triples_h", "written", "dropped", "outside",
                 "overflowed", "irregular_lines", "record_offset", "status"]
EVENT_COLUMNS = ["line", "record"]
# The tables' columns as the manual lists them: integers, then reals.
HEADER_INTEGERS = (["kind", "tilt", "azimuth"] + ["h1_%d" % k for k in range(4, 9)]
                   + ["h2_%d" % k for k in range(1, 5)] + ["samples"]
                   + ["h2_%d" % k for k in range(6, 9)] + ["sample"])
SAMPLE_REALS = ["smp%d" % k for k in range(1, 6)]
TABLE_COLUMNS = {"raw": (["record"] + HEADER_INTEGERS, SAMPLE_REALS),
                 "ship": (["record"], ["speed", "heading", "course"]),
                 "triples": (["triple", "first_record", "written"], []),
                 "corrected": (["record", "triple"] + HEADER_INTEGERS, SAMPLE_REALS)}

PANDAS_CHECK = r"""
import sys, pandas
table = pandas.read_csv(sys.argv[1], sep="\t")
for kind, columns in (("int64", sys.argv[2]), ("float64", sys.argv[3])):
    for column in filter(None, columns.split(",")):
        if str(table[column].dtype) != kind:
            print("pandas reads %s as %s" % (column, table[column].dtype)); sys.exit(1)
print(len(table))
"""

R_CHECK = r"""
arguments <- commandArgs(trailingOnly = TRUE)
table <- read.delim(arguments[1])
for (kind in c("integer", "numeric")) {
  columns <- arguments[if (kind == "integer") 2 else 3]
  for (column in strsplit(columns, ",")[[1]]) {
    if (class(table[[column]]) != kind) {
      cat("R reads", column, "as", class(table[[column]]), "\n"); quit(status = 1)
    }
  }
}
cat(nrow(table), "\n")
"""


def main():
    program, examples, python = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    have_pandas = subprocess.run([python, "-c", "import pandas"], capture_output=True).returncode == 0
    have_r = shutil.which("Rscript") is not None
    if not have_pandas and not have_r:
        print("neither pandas nor R is installed")
        return 77
    work = tempfile.mkdtemp(prefix="obr-tables-")
    try:
        survey = os.path.join(work, "survey")
        shutil.copytree(os.path.join(examples, "survey"), survey)
        # A second data set whose ship track file has a decimal comma in every line.
        comma = os.path.join(work, "comma")
        shutil.copytree(os.path.join(examples, "survey"), comma)
        ship = os.path.join(comma, "shipcr042.dat")
        with open(ship) as f:
            lines = [line.replace(".", ",", 1) for line in f]
        with open(ship, "w") as f:
            f.writelines(lines)
        failures, passed = [], 0
        # The example's corrected file, with its two values too wide for their fields.
        shutil.copy(os.path.join(examples, "expected", "stnab042.raw"),
                    os.path.join(survey, "corrected", "stnab042.raw"))
        forms = [(["--report", survey, comma], COUNT_COLUMNS, [], 2),
                 (["--report=long", survey, comma], EVENT_COLUMNS, [], None)]
        forms += [(["--table=" + kind, survey], integers, reals, None)
                  for kind, (integers, reals) in TABLE_COLUMNS.items()]
        for arguments, columns, reals, rows in forms:
            form = arguments[0]
            run = subprocess.run([program] + arguments, capture_output=True)
            if run.returncode != 0:
                failures.append("%s: exit %d" % (form, run.returncode))
            table = os.path.join(work, "table.tsv")
            with open(table, "wb") as f:
                f.write(run.stdout)
            checks = []
            if have_pandas:
                checks.append(("pandas", [python, "-c", PANDAS_CHECK, table, ",".join(columns),
                                          ",".join(reals)]))
            if have_r:
                checks.append(("R", ["Rscript", "-e", R_CHECK, table, ",".join(columns),
                                     ",".join(reals)]))
            for name, command in checks:
                result = subprocess.run(command, capture_output=True, text=True)
                if result.returncode != 0:
                    failures.append("%s %s: %s%s" % (name, form, result.stdout, result.stderr))
                elif rows is not None and int(result.stdout.split()[-1]) != rows:
                    failures.append("%s %s: %s rows" % (name, form, result.stdout.strip()))
                else:
                    passed += 1
        for failure in failures:
            print(failure)
        print("%d passed, %d failed" % (passed, len(failures)))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
