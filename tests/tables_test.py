#!/usr/bin/env python3
"""obr --table: the tables hold what the files hold, read here independently (well-formed
generated files split at blanks, the corrected file cut at its columns, hand-worked fixtures
for the free-form forms, the README's worked example for the triples); a bad file gives the
run's own diagnostic and status; a table creates and changes nothing; a file that obr does not
write is refused as a corrected file, naming its line.

    tables_test.py OBR MAKE_DATASET EXAMPLES
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

from checks import Checks

HEADER1 = ["kind", "tilt", "azimuth", "h1_4", "h1_5", "h1_6", "h1_7", "h1_8"]
HEADER2 = ["h2_1", "h2_2", "h2_3", "h2_4", "samples", "h2_6", "h2_7", "h2_8"]
SAMPLES = ["smp1", "smp2", "smp3", "smp4", "smp5"]
RAW_COLUMNS = ["record"] + HEADER1 + HEADER2 + ["sample"] + SAMPLES
CORRECTED_COLUMNS = (["record", "triple", "mode", "role"] + HEADER1 + HEADER2 + ["sample"]
                     + SAMPLES + ["overflowed"])
ROLES = {"l": ["unchanged", "east", "north"], "h": ["north", "east", "unchanged"]}


def table(program, kind, directory):
    result = subprocess.run([program, "--table=" + kind, directory], capture_output=True,
                            timeout=300)
    return result.returncode, result.stdout.decode("latin-1"), result.stderr.decode("latin-1")


def rows_of(text):
    """The header and the rows of a tab-separated table, every row as long as the header."""
    lines = text.split("\n")
    assert lines[-1] == "", "the table ends with a line end"
    header = lines[0].split("\t")
    rows = [line.split("\t") for line in lines[1:-1]]
    assert all(len(row) == len(header) for row in rows), "every row has every column"
    return header, rows


def value(text):
    return math.nan if text == "NaN" else float(text)


def equal_values(a, b):
    return len(a) == len(b) and all(
        x == y or (isinstance(x, float) and isinstance(y, float) and math.isnan(x)
                   and math.isnan(y)) for x, y in zip(a, b))


def raw_rows_by_splitting(path):
    """The raw table's rows of a well-formed raw file, by splitting its lines at blanks."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\n")[1:]
    rows, pos, record = [], 0, 0
    while pos + 1 < len(lines) and lines[pos].strip():
        record += 1
        heads = [float(v) for v in lines[pos].split()[:8] + lines[pos + 1].split()[:8]]
        count = int(heads[12])
        if count <= 0:
            rows.append([record] + heads + [0] + [math.nan] * 5)
        for j in range(1, count + 1):
            rows.append([record] + heads + [j] + [float(v) for v in lines[pos + 1 + j].split()[:5]])
        pos += 2 + max(count, 0)
    return rows


def field(text):
    text = text.strip()
    return (math.nan, True) if text and set(text) == {"*"} else (float(text), False)


def corrected_rows_by_columns(path):
    """The corrected table's rows, by cutting the corrected file's lines at their columns."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")[1:-1]
    h1 = [(0, 2), (3, 5), (6, 9), (10, 12), (13, 16), (17, 19), (20, 22), (23, 25)]
    h2 = [(0, 3), (4, 8), (9, 12), (13, 16), (17, 20), (21, 24), (25, 27), (28, 32)]
    sample = [(1, 8), (9, 16), (17, 24), (25, 32), (33, 40)]
    rows, pos, record = [], 0, 0
    while pos < len(lines):
        heads = [field(lines[pos][a:b]) for a, b in h1] + [field(lines[pos + 1][a:b])
                                                            for a, b in h2]
        names = [n for n, (_, over) in zip(HEADER1 + HEADER2, heads) if over]
        record += 1
        if record % 3 == 1:
            mode = "l" if heads[0][0] == 2 else "h"
        role = ROLES[mode][(record - 1) % 3]
        front = [record, (record + 2) // 3, mode, role] + [v for v, _ in heads]
        count = 0 if heads[12][1] else max(0, int(heads[12][0]))
        if count == 0:
            rows.append(front + [0] + [math.nan] * 5 + [",".join(names)])
        for j in range(1, count + 1):
            values = [field(lines[pos + 1 + j][a:b]) for a, b in sample]
            assert lines[pos + 1 + j][40:] == " 0"
            over = names + [n for n, (_, o) in zip(SAMPLES, values) if o]
            rows.append(front + [j] + [v for v, _ in values] + [",".join(over)])
        pos += 2 + count
    return rows


def typed(row, header):
    return [v if name in ("mode", "role", "overflowed", "missing") else value(v)
            for v, name in zip(row, header)]


def check_generated(checks, program, make_dataset, work):
    shapes = [["--records", "200", "--samples", "7", "--seed", "3"],
              ["--records", "90", "--samples", "1", "--seed", "8", "--angle-offset", "170"],
              ["--records", "40", "--samples", "110", "--seed", "5", "--missing", "4,17"]]
    for k, shape in enumerate(shapes):
        directory = os.path.join(work, "generated%d" % k)
        subprocess.run([sys.executable, make_dataset, directory] + shape, check=True,
                       stdout=subprocess.DEVNULL)
        status, text, _ = table(program, "raw", directory)
        header, rows = rows_of(text)
        expected = raw_rows_by_splitting(os.path.join(directory, "stnab042.raw"))
        checks.expect(status == 0 and header == RAW_COLUMNS, "raw table header %r" % header)
        checks.expect(equal_values([typed(r, header) for r in rows], expected),
                      "shape %r: the raw table holds the raw file's values" % shape)
        status, text, _ = table(program, "ship", directory)
        header, rows = rows_of(text)
        with open(os.path.join(directory, "shipcr042.dat")) as f:
            ship = [line.split()[4:7] for line in f if line.strip()]
        expected = [[r + 1] + [float(v) for v in values] for r, values in enumerate(ship)]
        checks.expect(status == 0 and header == ["record", "speed", "heading", "course",
                                                 "missing"] and
                      equal_values([typed(r, header)[:4] for r in rows], expected),
                      "shape %r: the ship table holds the ship file's values" % shape)
        missing = [int(r[0]) for r in rows if r[4]]
        if "--missing" in shape:
            checks.expect(missing == [4, 17], "the ship table names the missing: %r" % missing)
        subprocess.run([program], cwd=directory, check=True)
        status, text, _ = table(program, "corrected", directory)
        header, rows = rows_of(text)
        expected = corrected_rows_by_columns(os.path.join(directory, "corrected",
                                                          "stnab042.raw"))
        checks.expect(status == 0 and header == CORRECTED_COLUMNS,
                      "corrected table header %r" % header)
        checks.expect(equal_values([typed(r, header) for r in rows], expected),
                      "shape %r: the corrected table holds the corrected file's values" % shape)
        if k == 1:
            overflowed = sum(1 for r in rows if r[-1])
            checks.expect(overflowed > 0, "a shape with values too wide for F7.3: %d"
                          % overflowed)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def data_set(work, name, raw, ship=b"", control=b"stn ab\n42\n\n0 1 2 3 0 5 6\n"):
    directory = os.path.join(work, name)
    os.makedirs(os.path.join(directory, "corrected"))
    write(os.path.join(directory, "obr.inp"), control)
    write(os.path.join(directory, "stnab042.raw"), raw)
    write(os.path.join(directory, "shipcr042.dat"), ship)
    return directory


def check_free_form(checks, program, work):
    """The free-form forms that a split at blanks would not read, worked by hand."""
    raw = (b"header\r\n"
           b" 2,20 , 30 3 150 4 12 30 extra words\r\n"  # commas, text after the eighth value
           b" 1 2004 17\n 25 2 50 8 1230\n"  # the second header line spread over two lines
           b" 3*2.5 1.5+2 T\n"  # a repeat, an exponent without letter, a logical
           b" .5, -0.0, 1E-400 , F, 12.345E0\n"
           b" 4 1 2 3 4 5 6 7\n 1 2 3 4 -2 6 7 8\n"  # a negative count: no sample lines
           b" 0 1 2 3 4 5 6 7\n 1 2 3 4 1 6 7\n")  # ends inside its header: dropped
    directory = data_set(work, "free_form", raw)
    status, text, _ = table(program, "raw", directory)
    expected = [
        "1\t2\t20\t30\t3\t150\t4\t12\t30\t1\t2004\t17\t25\t2\t50\t8\t1230\t1\t2.5\t2.5\t2.5\t150\t-1",
        "1\t2\t20\t30\t3\t150\t4\t12\t30\t1\t2004\t17\t25\t2\t50\t8\t1230\t2\t0.5\t-0\t0\t0\t12.345",
        "2\t4\t1\t2\t3\t4\t5\t6\t7\t1\t2\t3\t4\t-2\t6\t7\t8\t0\tNaN\tNaN\tNaN\tNaN\tNaN"]
    checks.expect(status == 0 and text.split("\n")[1:-1] == expected,
                  "free-form forms read as obr reads them: %r" % text.split("\n")[1:-1])


def check_negative_and_overflowed_counts(checks, program, work):
    """A corrected file with sample counts of -1, -2 and -150 (the last too wide for I3) and
    header values too wide for their fields is read; the fields come out NaN and named."""
    records = []
    for kind, tilt, count in ((2, 100, -1), (0, 5, 2), (1, 5, -2), (4, 5, 1), (3, 5, -150),
                              (5, -5, 1)):
        records.append(b" %d %d 30 3 150 4 12 30\n 1 2004 17 25 %d 50 8 1230\n"
                       % (kind, tilt, count))
        first = b"1000.5" if kind == 5 else b"1.5"  # too wide for F7.3 in the unchanged record
        records.extend(b" %s 2.5 3.5 4.5 5.5\n" % first for _ in range(max(count, 0)))
    directory = data_set(work, "negative", b"header\n" + b"".join(records),
                         b"1 2 3 4 5.0 90.0 45.0\n" * 6)
    run = subprocess.run([program], cwd=directory, capture_output=True)
    status, text, _ = table(program, "corrected", directory)
    rows = [line.split("\t") for line in text.split("\n")[1:-1]]
    # The first value of the east and north records is a corrected component: not compared.
    shape = [(r[0], r[3], r[5], r[16], r[20], r[21] if r[3] == "unchanged" else "", r[22],
              r[-1]) for r in rows]
    expected = [("1", "unchanged", "NaN", "-1", "0", "NaN", "NaN", "tilt"),
                ("2", "east", "5", "2", "1", "", "2.5", ""),
                ("2", "east", "5", "2", "2", "", "2.5", ""),
                ("3", "north", "5", "-2", "0", "", "NaN", ""),
                ("4", "north", "5", "1", "1", "", "2.5", ""),
                ("5", "east", "5", "NaN", "0", "", "NaN", "samples"),
                ("6", "unchanged", "-5", "1", "1", "NaN", "2.5", "smp1")]
    checks.expect(run.returncode == 0 and status == 0 and shape == expected,
                  "negative and overflowed counts and fields: %r" % shape)


def check_triples(checks, program, examples):
    status, text, _ = table(program, "triples", os.path.join(examples, "survey"))
    expected = ("triple\tfirst_record\tmode\twritten\tmissing\n1\t2\tl\t1\t\n2\t5\th\t1\t\n"
                "3\t9\tl\t0\tship_heading(10)\n4\t12\th\t1\t\n5\t15\tl\t1\t\n")
    checks.expect(status == 0 and text == expected, "the example's triples: %r" % text)


def severe_line(text):
    return [line for line in text.splitlines() if "severe" in line]


def check_diagnostics(checks, program, work):
    """A bad file gives the same diagnostic and status as a run."""
    cases = [("syntax", b"h\n 2 1 2 3 4 5 6 7\n 1 2 3 4 1 6 7 8\n 1.5 5abc 3 4 5\n", b"", "raw"),
             ("samples", b"h\n 2 1 2 3 4 5 6 7\n 1 2 3 4 111 6 7 8\n", b"", "raw"),
             ("conversion", b"h\n 2 1 2 3 4 5 6 7\n 1 2 3 4 0 6 7 99999999999\n", b"", "raw"),
             ("ship_end", b"h\n 2 1 2 3 4 5 6 7\n 1 2 3 4 0 6 7 8\n", b"", "ship"),
             ("ship_syntax", b"h\n 2 1 2 3 4 5 6 7\n 1 2 3 4 0 6 7 8\n", b"1 2 3 x 5 6 7\n",
              "triples"),
             ("empty", b"", b"", "raw")]
    for name, raw, ship, kind in cases:
        directory = data_set(work, "diagnostic_" + name, raw, ship)
        status, _, err = table(program, kind, directory)
        run_copy = directory + "_run"
        shutil.copytree(directory, run_copy)
        run = subprocess.run([program], cwd=run_copy, capture_output=True)
        expected = [line.replace(run_copy, directory)
                    for line in severe_line(run.stderr.decode("latin-1"))]
        checks.expect(status == run.returncode != 0 and severe_line(err) == expected,
                      "%s: the table's diagnostic is the run's: %d %r, run %d %r"
                      % (name, status, severe_line(err), run.returncode, expected))


def listing(directory):
    return sorted((root, name, os.stat(os.path.join(root, name)).st_mtime_ns)
                  for root, dirs, files in os.walk(directory) for name in dirs + files)


def check_nothing_changed(checks, program, examples, work):
    empty = os.path.join(work, "empty")
    os.mkdir(empty)
    status, _, err = table(program, "raw", empty)
    checks.expect(status == 29 and os.listdir(empty) == [],
                  "no obr.inp: file not found (29), and none is created: %d %r" % (status, err))
    copy = os.path.join(work, "unchanged")
    shutil.copytree(os.path.join(examples, "survey"), copy)
    # As shipped, without the output that the README's example run leaves in the source tree.
    corrected = os.path.join(copy, "corrected", "stnab042.raw")
    if os.path.exists(corrected):
        os.remove(corrected)
    before = listing(copy)
    statuses = [table(program, kind, copy)[0] for kind in ("raw", "ship", "triples")]
    status, _, err = table(program, "corrected", copy)
    checks.expect(statuses == [0, 0, 0] and status == 29 and listing(copy) == before,
                  "the tables leave the working directory as it was: %r %d" % (statuses, status))


def check_not_corrected(checks, program, examples, work):
    directory = os.path.join(work, "not_corrected")
    shutil.copytree(os.path.join(examples, "survey"), directory)
    corrected = os.path.join(directory, "corrected", "stnab042.raw")
    with open(os.path.join(examples, "expected", "stnab042.raw"), "rb") as f:
        good = f.read()
    cases = [("binary", bytes(range(256)) * 8, "line 1 is no file header line"),
             ("cut in a sample line", good[:200], "line 5 is no sample line"),
             ("cut after a record", b"\r\n".join(good.split(b"\r\n")[:7]) + b"\r\n",
              "the file ends inside triple 1, at line 8"),
             ("a raw file", open(os.path.join(directory, "stnab042.raw"), "rb").read(),
              "line 1 is no file header line")]
    for name, data, text in cases:
        write(corrected, data)
        status, out, err = table(program, "corrected", directory)
        lines = severe_line(err)
        checks.expect(status == 59 and len(lines) == 1 and text in lines[0]
                      and "unit 3, file " + corrected in lines[0],
                      "%s: refused, naming the line: %d %r" % (name, status, err))


def check_output_and_misuse(checks, program, examples):
    with open("/dev/full", "wb") as full:
        result = subprocess.run([program, "--table=raw", os.path.join(examples, "survey")],
                                stdout=full, stderr=subprocess.PIPE)
    checks.expect(result.returncode == 38 and b"error during write" in result.stderr,
                  "a failed write of the table: %r" % (result,))
    for arguments, text in ((["--table=foo"], "bad value 'foo' for --table"),
                            (["--table=raw", "a", "b"], "one data set directory"),
                            (["--table=raw", "--report"], "do not go together")):
        result = subprocess.run([program] + arguments, capture_output=True)
        checks.expect(result.returncode == 2 and text in result.stderr.decode(),
                      "%r is a misuse: %r" % (arguments, result))


def main():
    program, make_dataset, examples = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    checks = Checks()
    work = tempfile.mkdtemp(prefix="obr-tables-")
    try:
        check_generated(checks, program, make_dataset, work)
        check_free_form(checks, program, work)
        check_negative_and_overflowed_counts(checks, program, work)
        check_triples(checks, program, examples)
        check_diagnostics(checks, program, work)
        check_nothing_changed(checks, program, examples, work)
        check_not_corrected(checks, program, examples, work)
        check_output_and_misuse(checks, program, examples)
    finally:
        shutil.rmtree(work)
    return checks.end()


if __name__ == "__main__":
    sys.exit(main())
