#!/usr/bin/env python3
"""Both tables of the report load as they are into pandas (pandas.read_csv(sep="\\t")) and into
R (read.delim), with the integer columns as integers: the counts of the shipped example and of
an irregular data set, and their events.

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

PANDAS_CHECK = r"""
import sys, pandas
table = pandas.read_csv(sys.argv[1], sep="\t")
for column in sys.argv[2].split(","):
    if str(table[column].dtype) != "int64":
        print("pandas reads %s as %s" % (column, table[column].dtype)); sys.exit(1)
print(len(table))
"""

R_CHECK = r"""
arguments <- commandArgs(trailingOnly = TRUE)
table <- read.delim(arguments[1])
for (column in strsplit(arguments[2], ",")[[1]]) {
  if (class(table[[column]]) != "integer") {
    cat("R reads", column, "as", class(table[[column]]), "\n"); quit(status = 1)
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
        for form, columns, rows in (("--report", COUNT_COLUMNS, 2),
                                    ("--report=long", EVENT_COLUMNS, None)):
            run = subprocess.run([program, form, survey, comma], capture_output=True)
            table = os.path.join(work, "table.tsv")
            with open(table, "wb") as f:
                f.write(run.stdout)
            checks = []
            if have_pandas:
                checks.append(("pandas", [python, "-c", PANDAS_CHECK, table, ",".join(columns)]))
            if have_r:
                checks.append(("R", ["Rscript", "-e", R_CHECK, table, ",".join(columns)]))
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
