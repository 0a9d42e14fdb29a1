#!/usr/bin/env python3
"""The report's counts on generated data sets of every shape the generator makes (random
kinds of several sizes, given kind sequences, given and random missing ship values): all run
in one call of `obr --report` and one of `obr --report=long`, each line checked against the
relations the manual page states and against a walk over the data set's files done here, and
the fields written as asterisks against the corrected file of the reference model.

    report_counts_test.py PROGRAM MAKE_DATASET
"""
import csv
import io
import os
import reference_model
import shutil
import subprocess
import sys
import tempfile

SHAPES = [  # arguments of make_dataset
    ["--records", "300", "--samples", "5", "--seed", "1"],
    ["--records", "200", "--samples", "3", "--seed", "2", "--mode-offset", "1",
     "--angle-offset", "-370.25"],
    ["--records", "1000", "--samples", "2", "--seed", "7"],
    ["--records", "2", "--samples", "1", "--seed", "3"],
    ["--kinds", "2,0,2,0,1,4,4,3,5,2,2,0,1,4,7,7,4,3,7,2,7,1,9,2,0,1", "--missing", "3,12,25",
     "--samples", "2"],
    ["--kinds", "4,3,5,4,3,5,6,2,0,1", "--missing", "", "--samples", "1"],
    ["--kinds", "7,8,9,0,1", "--samples", "1"],
]
FIELDS = ["ship_speed", "ship_heading", "ship_course"]


def lines_of(path):
    with open(path, "rb") as f:
        return [line.rstrip(b"\r").decode("latin-1") for line in f.read().split(b"\n")[:-1]]


def kinds_of_raw_file(path):
    """The kinds of the records, and the line on which each record begins."""
    lines, kinds, starts, pos = lines_of(path), [], [], 1
    while pos + 1 < len(lines) and len(kinds) < 5000:
        kinds.append(int(lines[pos].split()[0]))
        starts.append(pos + 1)
        pos += 2 + int(lines[pos + 1].split()[4])
    return kinds, starts


def walk(kinds, ship):
    """The triples found, as (first record, mode, missing field names)."""
    found, i, n = [], 1, len(kinds)
    while i + 2 <= n:
        k = kinds[i - 1]
        if k == 2 and (kinds[i] == 0 or kinds[i + 1] == 1):
            mode = "l"
        elif k == 4 and (kinds[i] == 3 or kinds[i + 1] == 5):
            mode = "h"
        else:
            i += 2 if k == 4 else 1
            continue
        missing = ["%s(%d)" % (FIELDS[f], r) for f in range(3) for r in (i, i + 1, i + 2)
                   if ship[r - 1][f] < -98.0]
        found.append((i, mode, " ".join(missing)))
        i += 1
    return found


def expected_of(directory):
    control = lines_of(os.path.join(directory, "obr.inp"))
    raw_name = control[0][0:3] + control[0][4:6] + "%03d" % int(control[1]) + ".raw"
    kinds, starts = kinds_of_raw_file(os.path.join(directory, raw_name))
    ship = [[float(v) for v in line.split()[4:7]]
            for line in lines_of(os.path.join(directory, "shipcr%03d.dat" % int(control[1])))]
    triples = walk(kinds, ship)
    covered = {r for first, _, _ in triples for r in (first, first + 1, first + 2)}
    return raw_name, kinds, starts, triples, covered, control[3].split()


def overflowed_in_model(directory):
    """The fields of seven or two, three, four asterisks in the model's corrected file."""
    output, _ = reference_model.model_output(directory)
    count = 0
    for line in output.decode("latin-1").split("\r\n")[1:]:
        if len(line) == 42:  # a sample line: five fields of a blank and F7.3
            count += sum(line[8 * k + 1:8 * k + 8] == "*" * 7 for k in range(5))
        elif len(line) == 25:  # header line 1: I2 1X I2 1X I3 1X I2 1X I3 3(1X I2)
            fields = [(0, 2), (3, 5), (6, 9), (10, 12), (13, 16), (17, 19), (20, 22), (23, 25)]
            count += sum(line[a:b] == "*" * (b - a) for a, b in fields)
        elif len(line) == 32:  # header line 2: I3 1X I4 4(1X I3) 1X I2 1X I4
            fields = [(0, 3), (4, 8), (9, 12), (13, 16), (17, 20), (21, 24), (25, 27), (28, 32)]
            count += sum(line[a:b] == "*" * (b - a) for a, b in fields)
    return count


def check(directory, row, dropped_rows, failures):
    def fail(what):
        failures.append("%s: %s" % (directory, what))

    raw_name, kinds, starts, triples, covered, control_values = expected_of(directory)
    counts = {key: int(row[key]) for key in
              ["records", "triples_l", "triples_h", "written", "dropped", "outside",
               "overflowed", "irregular_lines", "record_offset", "status"]}
    # The relations of the manual page.
    if counts["triples_l"] + counts["triples_h"] != counts["written"] + counts["dropped"]:
        fail("triples found are not those written plus those dropped")
    if not 0 <= counts["outside"] <= counts["records"]:
        fail("outside is not between 0 and records")
    if counts["records"] - counts["outside"] > 3 * (counts["triples_l"] + counts["triples_h"]):
        fail("more records inside triples than three for each triple")
    if len(dropped_rows) != counts["dropped"]:
        fail("%d lines of dropped triples for %d dropped" % (len(dropped_rows), counts["dropped"]))
    output = lines_of(os.path.join(directory, "corrected", raw_name))
    samples = int(lines_of(os.path.join(directory, raw_name))[2].split()[4]) if kinds else 0
    if len(output) != 1 + 3 * counts["written"] * (2 + samples):
        fail("the output file does not hold three records for each triple written")
    # The same counts from the data set's own files.
    expected = {"records": len(kinds), "triples_l": sum(m == "l" for _, m, _ in triples),
                "triples_h": sum(m == "h" for _, m, _ in triples),
                "dropped": sum(bool(missing) for _, _, missing in triples),
                "outside": len(kinds) - len(covered), "record_offset": int(control_values[4]),
                "overflowed": overflowed_in_model(directory), "irregular_lines": 0, "status": 0}
    expected["written"] = len(triples) - expected["dropped"]
    for key, value in expected.items():
        if counts[key] != value:
            fail("%s is %d, the files give %d" % (key, counts[key], value))
    if row["raw_file"] != raw_name or float(row["azimuth_offset"]) != float(control_values[0]):
        fail("raw_file or azimuth_offset differ from the control file's")
    if row["message"] != "":
        fail("a message for a data set that worked: %r" % row["message"])
    listed = [(int(r["record"]), int(r["line"]), r["file"], r["detail"]) for r in dropped_rows]
    walked = [(first, starts[first - 1], raw_name, missing) for first, _, missing in triples
              if missing]
    if listed != walked:
        fail("dropped triples %r, the files give %r" % (listed, walked))


def main():
    program, make_dataset = os.path.abspath(sys.argv[1]), sys.argv[2]
    work = tempfile.mkdtemp(prefix="obr-report-")
    try:
        directories = []
        for number, shape in enumerate(SHAPES):
            directory = os.path.join(work, "set%d" % number)
            subprocess.run([sys.executable, make_dataset, directory] + shape, check=True)
            directories.append(directory)
        failures = []
        tables = []
        for form in ("--report", "--report=long"):
            run = subprocess.run([program, "-j", "4", form] + directories, capture_output=True)
            if run.returncode != 0 or run.stderr:
                failures.append("the batch ended %d: %r" % (run.returncode, run.stderr))
            tables.append(list(csv.DictReader(io.StringIO(run.stdout.decode()), delimiter="\t")))
        rows, events = tables
        for directory in directories:
            counts = [row for row in rows if row["directory"] == directory]
            if len(counts) != 1:
                failures.append("%s: %d lines of counts" % (directory, len(counts)))
                continue
            mine = [row for row in events if row["directory"] == directory]
            overflowed = [row for row in mine if row["event"] == "overflowed"]
            if len(overflowed) != int(counts[0]["overflowed"]):
                failures.append("%s: %d events of overflowed fields for %s counted"
                                % (directory, len(overflowed), counts[0]["overflowed"]))
            check(directory, counts[0], [row for row in mine if row["event"] == "dropped"],
                  failures)
        if not any(row["event"] == "dropped" for row in events):
            failures.append("no data set had a dropped triple: the shapes test too little")
        if not any(row["event"] == "overflowed" for row in events):
            failures.append("no data set had a field written as asterisks: too little tested")
        for failure in failures:
            print(failure)
        print("%d passed, %d failed" % (len(SHAPES) - len(failures) if not failures else 0,
                                        len(failures)))
        return 1 if failures else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
