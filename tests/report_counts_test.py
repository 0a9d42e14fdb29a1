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
    # Thousands of overflowed fields with dropped triples among them, some records of other
    # sample counts: the events' order is the walk's across many batches of triples.
    ["--records", "3000", "--samples", "6", "--varied-samples", "--seed", "5"],
]
FIELDS = ["ship_speed", "ship_heading", "ship_course"]


def lines_of(path):
    with open(path, "rb") as f:
        return [line.rstrip(b"\r").decode("latin-1") for line in f.read().split(b"\n")[:-1]]


def kinds_of_raw_file(path):
    """The kinds of the records, the line on which each record begins and its samples."""
    lines, kinds, starts, samples, pos = lines_of(path), [], [], [], 1
    while pos + 1 < len(lines) and len(kinds) < 5000:
        kinds.append(int(lines[pos].split()[0]))
        starts.append(pos + 1)
        samples.append(max(0, int(lines[pos + 1].split()[4])))
        pos += 2 + samples[-1]
    return kinds, starts, samples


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
    kinds, starts, samples = kinds_of_raw_file(os.path.join(directory, raw_name))
    ship = [[float(v) for v in line.split()[4:7]]
            for line in lines_of(os.path.join(directory, "shipcr%03d.dat" % int(control[1])))]
    triples = walk(kinds, ship)
    covered = {r for first, _, _ in triples for r in (first, first + 1, first + 2)}
    return raw_name, kinds, starts, samples, triples, covered, control[3].split()


def overflowed_in_model(directory):
    """The fields of seven or two, three, four asterisks in the model's corrected file, as a
    count for each line number that has any."""
    output, _ = reference_model.model_output(directory)
    counts = {}
    for number, line in enumerate(output.decode("latin-1").split("\r\n")[1:], start=2):
        count = 0
        if len(line) == 42:  # a sample line: five fields of a blank and F7.3
            count = sum(line[8 * k + 1:8 * k + 8] == "*" * 7 for k in range(5))
        elif len(line) == 25:  # header line 1: I2 1X I2 1X I3 1X I2 1X I3 3(1X I2)
            fields = [(0, 2), (3, 5), (6, 9), (10, 12), (13, 16), (17, 19), (20, 22), (23, 25)]
            count = sum(line[a:b] == "*" * (b - a) for a, b in fields)
        elif len(line) == 32:  # header line 2: I3 1X I4 4(1X I3) 1X I2 1X I4
            fields = [(0, 3), (4, 8), (9, 12), (13, 16), (17, 20), (21, 24), (25, 27), (28, 32)]
            count = sum(line[a:b] == "*" * (b - a) for a, b in fields)
        if count:
            counts[number] = count
    return counts


def events_in_walk_order(raw_name, starts, samples, triples, overflowed):
    """The dropped and overflowed events as (event, file, line, record), in the order of the
    walk: a dropped triple where the walk meets it, a written one by its fields written as
    asterisks, line by line in the model's corrected file."""
    events, line = [], 2  # the first triple's first line, after the file's header line
    for first, _, missing in triples:
        if missing:
            events.append(("dropped", raw_name, starts[first - 1], first))
            continue
        for r in (first, first + 1, first + 2):
            for _ in range(2 + samples[r - 1]):
                events += [("overflowed", "corrected/" + raw_name, line, r)] * overflowed.get(
                    line, 0)
                line += 1
    return events


def check(directory, row, event_rows, failures):
    def fail(what):
        failures.append("%s: %s" % (directory, what))

    dropped_rows = [r for r in event_rows if r["event"] == "dropped"]
    raw_name, kinds, starts, samples, triples, covered, control_values = expected_of(directory)
    overflowed = overflowed_in_model(directory)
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
    written_lines = sum(2 + samples[r - 1] for first, _, missing in triples if not missing
                        for r in (first, first + 1, first + 2))
    if len(output) != 1 + written_lines:
        fail("the output file does not hold three records for each triple written")
    # The same counts from the data set's own files.
    expected = {"records": len(kinds), "triples_l": sum(m == "l" for _, m, _ in triples),
                "triples_h": sum(m == "h" for _, m, _ in triples),
                "dropped": sum(bool(missing) for _, _, missing in triples),
                "outside": len(kinds) - len(covered), "record_offset": int(control_values[4]),
                "overflowed": sum(overflowed.values()), "irregular_lines": 0, "status": 0}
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
    rows = [(r["event"], r["file"], int(r["line"]), int(r["record"])) for r in event_rows]
    ordered = events_in_walk_order(raw_name, starts, samples, triples, overflowed)
    if rows != ordered:
        at = next((k for k, (a, b) in enumerate(zip(rows, ordered)) if a != b),
                  min(len(rows), len(ordered)))
        fail("the events are not those of the walk in its order: row %d is %r, the walk's %r"
             % (at, rows[at:at + 2], ordered[at:at + 2]))
    return ordered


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
        tables_text = []
        for form in ("--report", "--report=long"):
            run = subprocess.run([program, "-j", "4", form] + directories, capture_output=True)
            if run.returncode != 0 or run.stderr:
                failures.append("the batch ended %d: %r" % (run.returncode, run.stderr))
            tables_text.append(run.stdout)
            tables.append(list(csv.DictReader(io.StringIO(run.stdout.decode()), delimiter="\t")))
        rows, events = tables
        between_overflowed = False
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
            ordered = check(directory, counts[0], mine, failures)
            kinds = [event for event, _, _, _ in ordered]
            between_overflowed |= any(
                kind == "dropped" and "overflowed" in kinds[:k] and "overflowed" in kinds[k:]
                for k, kind in enumerate(kinds))
        if not between_overflowed:
            failures.append("no dropped triple lies between overflowed fields: too little tested")
        # Alone, the big data set's events are the same for any number of the run's threads.
        big = directories[-1]
        alone = [subprocess.run([program, "--report=long", big], capture_output=True,
                                env=dict(os.environ, OBR_THREADS=threads)).stdout
                 for threads in ("1", "2", "5")]
        in_batch = b"".join(line + b"\n" for line in tables_text[1].split(b"\n")
                            if line.startswith(big.encode() + b"\t"))
        if any(text.split(b"\n", 1)[1] != in_batch for text in alone):
            failures.append("the events of %s differ with the number of threads" % big)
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
