#!/usr/bin/python3
"""obr-plot on the shipped example: every value it plots equals the corrected file's (and,
with --raw, the raw record file's), the pictures it writes are pictures of a sensible size
and not blank, and its misuses end with one line and exit status 1.

    plot_test.py OBR_PLOT EXAMPLES      run with the interpreter that has matplotlib
"""
import importlib.machinery
import importlib.util
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77


def load_module(path):
    loader = importlib.machinery.SourceFileLoader("obr_plot", path)
    module_spec = importlib.util.spec_from_loader("obr_plot", loader)
    module = importlib.util.module_from_spec(module_spec)
    loader.exec_module(module)
    return module


def number(text):
    return math.nan if set(text) == {"*"} else float(text)


def same(a, b):
    """Lists of lists of values equal, a value too wide for its field (NaN) included."""
    return len(a) == len(b) and all(
        len(x) == len(y) and all(u == v or (math.isnan(u) and math.isnan(v)) for u, v in zip(x, y))
        for x, y in zip(a, b))


def records_of(path, sample_end):
    """(kind, first sample values) of every record, read by splitting at blanks."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\n")[1:]
    records, pos = [], 0
    while pos + 1 < len(lines) and lines[pos].strip():
        count = int(lines[pos + 1].split()[4])
        values = [number(lines[k].split()[0]) for k in range(pos + 2, pos + 2 + count)]
        for k in range(pos + 2, pos + 2 + count):
            assert lines[k].rstrip("\r").endswith(sample_end), lines[k]
        records.append((int(lines[pos].split()[0]), values))
        pos += 2 + count
    return records


class Checks:
    def __init__(self):
        self.passed = self.failed = 0

    def expect(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print("failed: " + what)


def line_data(axes):
    return [[float(y) for y in line.get_ydata()] for line in axes.get_lines()]


def check_plotted_values(checks, plot, corrected, raw):
    header, triples = plot.read_corrected_file(corrected)
    raw_triples = plot.matching_raw_triples(triples, plot.read_raw_records(raw))
    figure = plot.build_figure(plot.PlotData(header, triples, raw_triples), "example")
    written = records_of(corrected, " 0")
    source = records_of(raw, "")
    checks.expect(len(triples) == 4 and len(written) == 12, "the example's 4 triples are read")
    # Expected roles by the first record's kind: mode l is unchanged, east, north; h is
    # north, east, unchanged. The raw records are found in the raw file by their position
    # in the README's worked example: triples at records 2, 5, 12 and 15.
    firsts = [2, 5, 12, 15]
    expected_panels, overview = [], [[], [], [], []]
    for t in range(4):
        kinds_values = written[3 * t:3 * t + 3]
        mode_l = kinds_values[0][0] == 2
        east, north = kinds_values[1][1], kinds_values[2 if mode_l else 0][1]
        raw_records = source[firsts[t] - 1:firsts[t] + 2]
        raw_east, raw_north = raw_records[1][1], raw_records[2 if mode_l else 0][1]
        expected_panels.append([east, north, raw_east, raw_north])
        for k, values in enumerate([east, north, raw_east, raw_north]):
            overview[k].append(values[0])
    axes = figure.axes
    checks.expect(len(axes) == 5, "one overview panel and one panel for each triple")
    checks.expect(same(line_data(axes[0]), overview), "the overview's values are the files' first "
                  "samples: %r, expected %r" % (line_data(axes[0]), overview))
    for t in range(4):
        checks.expect(same(line_data(axes[1 + t]), expected_panels[t]),
                      "panel %d's values are the files': %r, expected %r"
                      % (t + 1, line_data(axes[1 + t]), expected_panels[t]))
        x_values = [list(line.get_xdata()) for line in axes[1 + t].get_lines()]
        checks.expect(all(x == list(range(1, len(x) + 1)) for x in x_values),
                      "panel %d is drawn against the sample number" % (t + 1))
        checks.expect(axes[1 + t].get_title().startswith("%d %s: " % (t + 1, triples[t].mode)),
                      "panel %d is labelled by its triple" % (t + 1))
    checks.expect(axes[0].get_xlabel() != "" and axes[0].get_ylabel() != "",
                  "the overview's axes are labelled")

    plot.MOST_PANELS = 2
    few = plot.build_figure(plot.PlotData(header, triples), "example")
    checks.expect(len(few.axes) == 3 and "2 left out" in few._suptitle.get_text(),
                  "beyond the most panels, the first triples and a note of those left out")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def check_pictures(checks, program, corrected, raw, work):
    import matplotlib.image
    picture = os.path.join(work, "example.png")
    run = subprocess.run([program, "--raw", raw, corrected, "-o", picture], capture_output=True)
    checks.expect(run.returncode == 0 and run.stderr == b"" and run.stdout == b"",
                  "obr-plot draws the example: %r" % (run,))
    size = png_size(picture) if os.path.exists(picture) else None
    checks.expect(size is not None and 700 <= size[0] <= 2000 and 350 <= size[1] <= 1500,
                  "a PNG of a sensible size: %r" % (size,))
    if size is not None:
        pixels = matplotlib.image.imread(picture)
        colours = {tuple(int(255 * c) for c in p[:3]) for row in pixels[::3] for p in row[::3]}
        inked = sum(1 for row in pixels[::3] for p in row[::3] if min(p[:3]) < 0.9)
        total = len(pixels[::3]) * len(pixels[0][::3])
        checks.expect(len(colours) > 20 and 0.01 < inked / total < 0.6,
                      "the picture is not blank: %d colours, %.3f inked" % (len(colours),
                                                                          inked / total))
    for suffix, start in ((".svg", b"<?xml"), (".pdf", b"%PDF")):
        path = os.path.join(work, "example" + suffix)
        run = subprocess.run([program, corrected, "-o", path], capture_output=True)
        head = b""
        if os.path.exists(path):
            with open(path, "rb") as f:
                head = f.read(len(start))
        checks.expect(run.returncode == 0 and head == start, "a %s picture" % suffix)


def check_misuses(checks, program, corrected, raw, work):
    empty = os.path.join(work, "empty.raw")
    open(empty, "wb").close()
    fake = os.path.join(work, "fake", "matplotlib")
    os.makedirs(fake)
    with open(os.path.join(fake, "__init__.py"), "w") as f:
        f.write("raise ImportError('no matplotlib here')\n")
    without = dict(os.environ, PYTHONPATH=os.path.dirname(fake))
    cases = [  # arguments, environment, exit status, what the one line must hold
        ([raw, "-o", os.path.join(work, "a.png")], None, 1, "is not a corrected file"),
        ([empty, "-o", os.path.join(work, "b.png")], None, 1, "is not a corrected file"),
        ([corrected, "--raw", empty, "-o", os.path.join(work, "c.png")], None, 1,
         "not in the raw record file"),
        ([os.path.join(work, "none.raw"), "-o", os.path.join(work, "d.png")], None, 1,
         "No such file"),
        ([corrected, "-o", os.path.join(work, "e.png")], without, 1, "python3-matplotlib"),
        ([corrected, "-o", os.path.join(work, "f.gif")], None, 2, ".png, .svg or .pdf"),
    ]
    for arguments, environment, status, text in cases:
        run = subprocess.run([program] + arguments, capture_output=True, env=environment)
        lines = run.stderr.decode().splitlines()
        checks.expect(run.returncode == status and text in run.stderr.decode()
                      and (status == 2 or len(lines) == 1),
                      "%r ends %d with one line holding %r: %r" % (arguments, status, text, run))
    checks.expect(not any(os.path.exists(os.path.join(work, n + ".png")) for n in "abcde"),
                  "a failed plot writes no picture")


def main():
    program, examples = os.path.abspath(sys.argv[1]), sys.argv[2]
    # matplotlib's caches go to a directory of the test's own, inherited by obr-plot's runs.
    os.environ["MPLCONFIGDIR"] = tempfile.mkdtemp(prefix="obr-plot-config-")
    try:
        return run_checks(program, examples)
    finally:
        shutil.rmtree(os.environ["MPLCONFIGDIR"])


def run_checks(program, examples):
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print("skipped: %s has no matplotlib (Debian: apt-get install python3-matplotlib)"
              % sys.executable)
        return SKIP
    corrected = os.path.join(examples, "expected", "stnab042.raw")
    raw = os.path.join(examples, "survey", "stnab042.raw")
    checks = Checks()
    work = tempfile.mkdtemp(prefix="obr-plot-")
    try:
        check_plotted_values(checks, load_module(program), corrected, raw)
        check_pictures(checks, program, corrected, raw, work)
        check_misuses(checks, program, corrected, raw, work)
    finally:
        shutil.rmtree(work)
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
