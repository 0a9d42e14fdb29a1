#!/usr/bin/python3
"""obr-plot on the shipped example and on hostile data sets: every value it draws is the
corrected file's or the raw record file's (read here by their columns, as the README's worked
example describes them), overflowed values, missing ship values and dropped triples are
marked, every axis is labelled, the pictures are of a sensible size and not blank, and every
input it cannot draw ends in one line and exit status 1, without a hang or a traceback.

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

from checks import Checks

SKIP = 77
# The example's triples, from the README: first record, mode, written.
EXAMPLE_TRIPLES = [(2, "l", True), (5, "h", True), (9, "l", False), (12, "h", True),
                   (15, "l", True)]


def load_module(path):
    loader = importlib.machinery.SourceFileLoader("obr_plot", path)
    module_spec = importlib.util.spec_from_loader("obr_plot", loader)
    module = importlib.util.module_from_spec(module_spec)
    loader.exec_module(module)
    return module


def number(text):
    return math.nan if set(text) == {"*"} else float(text)


def records_of(path):
    """The first sample values of every record of a raw or corrected file, read by splitting
    its well-formed lines at blanks."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\n")[1:]
    records, pos = [], 0
    while pos + 1 < len(lines) and lines[pos].strip():
        count = max(0, int(lines[pos + 1].split()[4]))
        records.append([number(lines[k].split()[0]) for k in range(pos + 2, pos + 2 + count)])
        pos += 2 + count
    return records


def same(a, b):
    return len(a) == len(b) and all(
        x == y or (math.isnan(x) and math.isnan(y)) for x, y in zip(a, b))


def example_directory(work, examples, name="survey"):
    """A copy of the example's working directory with the corrected file obr wrote."""
    directory = os.path.join(work, name)
    shutil.copytree(os.path.join(examples, "survey"), directory)
    shutil.copy(os.path.join(examples, "expected", "stnab042.raw"),
                os.path.join(directory, "corrected", "stnab042.raw"))
    return directory


def marks(axes, marker):
    return [(float(x), float(y)) for line in axes.get_lines() if line.get_marker() == marker
            for x, y in zip(line.get_xdata(), line.get_ydata())]


def column(image, k):
    import numpy
    return [float(v) for v in numpy.ma.filled(image.get_array().astype(float), numpy.nan)[:, k]]


def padded(values, size):
    return list(values) + [math.nan] * (size - len(values))


def check_drawn_values(checks, plot, obr, directory):
    data = plot.DataSet(plot.TableRuns(obr, directory).collect())
    figure = plot.build_figure(data, "example", plot.chosen_triples(None, len(data.triples)))
    found = [(t.first_record, t.mode, t.written) for t in data.triples]
    checks.expect(found == EXAMPLE_TRIPLES, "the example's triples: %r" % found)
    corrected = records_of(os.path.join(directory, "corrected", "stnab042.raw"))
    raw = records_of(os.path.join(directory, "stnab042.raw"))
    east_axes, north_axes, east_diff_axes, north_diff_axes = (
        a for a in figure.axes if a.images)
    written = 0
    height = east_axes.images[0].get_array().shape[0]
    checks.expect(height == 4, "the images are as high as the most samples: %d" % height)
    for k, (first, mode, kept) in enumerate(EXAMPLE_TRIPLES):
        raw_east = raw[first]  # records first + 1 and, by mode, first + 2 or first (1-based)
        raw_north = raw[first + 1 if mode == "l" else first - 1]
        if not kept:
            checks.expect(all(math.isnan(v) for v in column(east_axes.images[0], k)),
                          "the dropped triple is empty")
            continue
        east = corrected[3 * written + 1]
        north = corrected[3 * written + (2 if mode == "l" else 0)]
        written += 1
        for axes, values, name in ((east_axes, east, "east"), (north_axes, north, "north")):
            checks.expect(same(column(axes.images[0], k), padded(values, height)),
                          "triple %d's %s values: %r, expected %r"
                          % (k + 1, name, column(axes.images[0], k), values))
        for axes, values, source, name in ((east_diff_axes, east, raw_east, "east"),
                                           (north_diff_axes, north, raw_north, "north")):
            expected = [v - r for v, r in zip(values, source)]
            checks.expect(same(column(axes.images[0], k), padded(expected, height)),
                          "triple %d's %s differences: %r, expected %r"
                          % (k + 1, name, column(axes.images[0], k), expected))
    # The example's first triple has two north values too wide for F7.3 (samples 3 and 4):
    # a second image marks them, on the north images only.
    import numpy
    marked = [sorted((int(t) + 1, int(j) + 1) for j, t in zip(*numpy.nonzero(
        ~numpy.ma.getmaskarray(a.images[1].get_array())))) if len(a.images) > 1 else []
              for a in (east_axes, north_axes, east_diff_axes, north_diff_axes)]
    checks.expect(marked == [[], [(1, 3), (1, 4)], [], [(1, 3), (1, 4)]],
                  "overflowed values marked where they are: %r" % marked)
    checks.expect(all([x for x, _ in marks(a, "v")] == [3.0] for a in figure.axes if a.images),
                  "the dropped triple 3 is marked on every image")
    ship_axes = [a for a in figure.axes if a.get_xlabel() == "record"]
    checks.expect(len(ship_axes) == 1 and [x for x, _ in marks(ship_axes[0], "x")] == [10.0],
                  "the missing ship value of record 10 is marked")
    panels = [a for a in figure.axes if a.get_title().startswith("triple ")]
    checks.expect([a.get_title().split(":")[0] for a in panels] ==
                  ["triple %d" % n for n in range(1, 6)], "a panel for each of the 5 triples")
    checks.expect("dropped: ship_heading(10)" in panels[2].get_title(),
                  "the dropped triple's panel names its missing value: %r"
                  % panels[2].get_title())
    first_panel = [list(line.get_ydata()) for line in panels[0].get_lines()
                   if line.get_marker() != "x"]
    checks.expect(len(first_panel) == 4 and same(first_panel[0], corrected[1])
                  and same(first_panel[1], corrected[2]) and same(first_panel[2], raw[2])
                  and same(first_panel[3], raw[3]),
                  "the first panel draws the corrected and raw values of its triple")
    # A colour bar is labelled along its length.
    unlabelled = [a.get_title() for a in figure.axes if a.axison and
                  (not a.get_xlabel() and a.get_xaxis().get_visible()
                   and not hasattr(a, "_colorbar") or not a.get_ylabel())]
    checks.expect(unlabelled == [], "every axis says what it shows: %r" % unlabelled)
    chosen = plot.build_figure(data, "example", plot.chosen_triples("2,4-5", 5))
    titles = [a.get_title().split(":")[0] for a in chosen.axes
              if a.get_title().startswith("triple ")]
    checks.expect(titles == ["triple 2", "triple 4", "triple 5"], "--triples 2,4-5: %r" % titles)
    spread = plot.chosen_triples(None, 1590)
    checks.expect(len(spread) == plot.DEFAULT_PANELS and spread[0] == 1 and spread[-1] == 1590,
                  "without --triples, a few panels spread over a large data set: %r" % spread)


def check_table_numbers(checks, plot):
    """The numbers of a table, converted by whole columns as obr writes it, are those of
    numpy's reading of text bit for bit, whatever the batches and pieces it comes in; a table
    that reading refuses is refused with the same words."""
    import io
    import numpy
    cells = ["0", "7", "-0", "5.", ".5", "-54.078", "99.999", "-99.999", "1234567", "12345678",
             "-1234567", "00042", "0.0000001", "-0.000001", "0.1234567890123",
             "123456789.12345679", "1" + "0" * 300, "NaN", "-NaN", "inf", "1e5"]
    names = ("record", "sample", "smp1")
    lines = ["record\tmode\tsample\tsmp1\tsmp2\toverflowed"]
    for k in range(300):
        cell = cells[k % len(cells)]
        lines.append("%d\t%s\t%d\t%s\t%s\t%s" % (k + 1, "lh"[k % 2], k % 7, cell,
                                                  "" if k % 3 else "1.5",
                                                  "smp1" if cell == "NaN" else ""))
    text = ("\n".join(lines) + "\n").encode()

    def converted(data, batch, piece):
        plot.TABLE_BATCH_BYTES = batch
        table = plot.Table(names)
        for start in range(0, len(data), piece):
            table.file.write(data[start:start + piece])
            table.file.flush()
            table.take()
        try:
            return table.columns(names) is not None, plot.numeric_columns(table, names)
        except ValueError as problem:
            return False, str(problem)

    def read(data):
        try:
            values = numpy.loadtxt(io.BytesIO(data.split(b"\n", 1)[1]), delimiter="\t",
                                   usecols=(0, 2, 3), ndmin=2, comments=None, dtype=float)
            return {name: values[:, k] for k, name in enumerate(names)}
        except ValueError as problem:
            return str(problem)

    def same_bits(found, expected):
        return (isinstance(found, dict) and isinstance(expected, dict) and all(
            numpy.array_equal(found[n].view(numpy.int64), expected[n].view(numpy.int64))
            for n in names))

    saved = plot.TABLE_BATCH_BYTES
    try:
        expected = read(text)
        for batch, piece in ((512, 37), (1000, 1), (1 << 22, 4096)):  # above its longest line
            by_columns, found = converted(text, batch, piece)
            checks.expect(by_columns and same_bits(found, expected),
                          "a table in batches of %d bytes: its numbers by whole columns, those "
                          "of numpy's reading" % batch)
        refused = [text.replace(b"\t00042\t", b"\t\t"),  # an empty cell of a drawn column
                   text.replace(b"\t00042\t", b"\t4 2\t"),
                   text.replace(b"\tl\t", b"\tl\tx\t", 1),  # a line of one more cell
                   text[:-1]]  # a last line without its end, taken alike
        for data in refused:
            found, expected = converted(data, 512, 37)[1], read(data)
            checks.expect(found == expected if isinstance(expected, str)
                          else same_bits(found, expected),
                          "a table that numpy's reading decides on: %r, expected %r"
                          % (found, expected))
    finally:
        plot.TABLE_BATCH_BYTES = saved


def check_binned(checks, plot):
    """Beyond MOST_IMAGE_COLUMNS triples, each column of an image is the mean of the values
    of its neighbouring triples, NaN where they have none."""
    import numpy
    rng = numpy.random.default_rng(7)
    for columns in (401, 1636, 3333, 9000):
        image = rng.normal(0.0, 50.0, (13, columns))
        image[rng.random(image.shape) < 0.3] = numpy.nan
        image[:, :columns // 5] = numpy.nan
        edges = numpy.linspace(0, columns, plot.MOST_IMAGE_COLUMNS + 1).astype(int)
        expected = numpy.full((13, plot.MOST_IMAGE_COLUMNS), numpy.nan)
        for k in range(plot.MOST_IMAGE_COLUMNS):
            for row in range(13):
                part = image[row, edges[k]:edges[k + 1]]
                if (~numpy.isnan(part)).any():
                    expected[row, k] = part[~numpy.isnan(part)].sum() / (~numpy.isnan(part)).sum()
        found = plot.binned(image)
        checks.expect(numpy.allclose(found, expected, rtol=1e-12, atol=0.0, equal_nan=True)
                      and numpy.array_equal(numpy.isnan(found), numpy.isnan(expected)),
                      "%d triples binned into %d columns" % (columns, plot.MOST_IMAGE_COLUMNS))


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def run(program, arguments, environment=None, cwd=None):
    return subprocess.run([program] + arguments, capture_output=True, env=environment, cwd=cwd,
                          timeout=300)


def check_pictures(checks, program, directory, work):
    import matplotlib.image
    picture = os.path.join(work, "example.png")
    result = run(program, [directory, "-o", picture])
    checks.expect(result.returncode == 0 and result.stderr == b"" and result.stdout == b"",
                  "obr-plot draws the example: %r" % (result,))
    size = png_size(picture) if os.path.exists(picture) else None
    checks.expect(size is not None and 1000 <= size[0] <= 1600 and 800 <= size[1] <= 1600,
                  "a PNG of a sensible size: %r" % (size,))
    if size is not None:
        pixels = matplotlib.image.imread(picture)
        colours = {tuple(int(255 * c) for c in p[:3]) for row in pixels[::3] for p in row[::3]}
        inked = sum(1 for row in pixels[::3] for p in row[::3] if min(p[:3]) < 0.9)
        total = len(pixels[::3]) * len(pixels[0][::3])
        checks.expect(len(colours) > 20 and 0.01 < inked / total < 0.7,
                      "the picture is not blank: %d colours, %.3f inked" % (len(colours),
                                                                          inked / total))
    for suffix, start in ((".svg", b"<?xml"), (".pdf", b"%PDF")):
        path = os.path.join(work, "example" + suffix)
        result = run(program, ["-o", path], cwd=directory)
        head = b""
        if os.path.exists(path):
            with open(path, "rb") as f:
                head = f.read(len(start))
        checks.expect(result.returncode == 0 and head == start,
                      "a %s picture of the working directory: %r" % (suffix, result))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def hostile_cases(work, examples):
    """Data sets that obr-plot cannot draw, each with the text its one line must hold."""
    cases = []

    def case(name, change, text):
        directory = example_directory(work, examples, name)
        change(directory)
        cases.append((name, directory, text))

    raw = lambda d: os.path.join(d, "stnab042.raw")
    corrected = lambda d: os.path.join(d, "corrected", "stnab042.raw")

    def endless(d):
        os.remove(raw(d))
        os.symlink("/dev/zero", raw(d))

    def truncated_corrected(d):
        with open(corrected(d), "rb") as f:
            data = f.read()
        write(corrected(d), data[:len(data) // 2 + 7])

    def truncated_raw(d):
        with open(raw(d), "rb") as f:
            data = f.read()
        write(raw(d), data[:len(data) // 2])

    def directory_raw(d):
        os.remove(raw(d))
        os.mkdir(raw(d))

    case("zero", endless, "more than 1024 MB")
    case("binary_raw", lambda d: write(raw(d), bytes(range(256)) * 64), "severe (59)")
    case("binary_corrected", lambda d: write(corrected(d), bytes(range(256)) * 64),
         "of a corrected file")
    case("directory_raw", directory_raw, "severe (9)")
    case("truncated_corrected", truncated_corrected, "of a corrected file")
    case("truncated_raw", truncated_raw, "run obr again")
    case("no_corrected", lambda d: os.remove(corrected(d)), "severe (29)")
    case("too_many_samples", lambda d: write(raw(d), b"head\n 2 1 2 3 4 5 6 7\n"
                                             b" 1 2 3 4 111 6 7 8\n"), "severe (65)")
    return cases


def check_hostile_inputs(checks, program, work, examples):
    for name, directory, text in hostile_cases(work, examples):
        picture = os.path.join(work, name + ".png")
        result = run(program, [directory, "-o", picture])
        lines = result.stderr.decode("utf-8", "replace").splitlines()
        checks.expect(result.returncode == 1 and len(lines) == 1 and text in lines[0]
                      and lines[0].startswith("obr-plot: ") and not os.path.exists(picture),
                      "%s: exit 1 with one line holding %r and no picture: %r"
                      % (name, text, result))


def check_memory_bound(checks, program, work, examples):
    """With every file of a data set a line without end (its control file /dev/zero, read by
    all of obr's runs at once), no process of obr-plot's grows past the 1024 MB it allows."""
    if os.environ.get("OBR_PLOT_ADDRESS_LIMIT") == "off":
        print("skipped the memory bound: OBR_PLOT_ADDRESS_LIMIT=off (an obr built with a sanitizer)")
        return
    directory = example_directory(work, examples, "endless_control")
    os.remove(os.path.join(directory, "obr.inp"))
    os.symlink("/dev/zero", os.path.join(directory, "obr.inp"))
    largest = ("import resource, subprocess, sys\n"
               "done = subprocess.run(sys.argv[1:], capture_output=True, timeout=300)\n"
               "print(done.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
    result = subprocess.run([sys.executable, "-c", largest, program, directory, "-o",
                             os.path.join(work, "endless_control.png")], capture_output=True,
                            timeout=300)
    status, kilobytes = (int(v) for v in result.stdout.split())
    checks.expect(status == 1 and kilobytes <= 1024 * 1024,
                  "an endless control file: exit 1 and at most 1024 MB in any process: %d, "
                  "%.0f MB" % (status, kilobytes / 1024.0))


def check_negative_counts(checks, program, work, make_dataset_like):
    """Records with sample counts of -1 and -2 (which obr reads and writes with exit 0) are
    drawn."""
    directory = make_dataset_like(work)
    obr = os.path.join(os.path.dirname(program), "obr")
    written = subprocess.run([obr], cwd=directory, capture_output=True, timeout=300)
    with open(os.path.join(directory, "corrected", "stnab042.raw"), "rb") as f:
        counts = [line[17:20] for line in f.read().split(b"\r\n")[1:] if len(line) == 32]
    checks.expect(written.returncode == 0 and counts == [b" -1", b"  2", b" -2", b"  2",
                                                         b"***", b"  1"],
                  "obr writes the negative counts with exit 0: %r %r" % (written, counts))
    result = run(program, [directory, "-o", os.path.join(work, "negative.png")])
    checks.expect(result.returncode == 0 and result.stderr == b"",
                  "a data set with sample counts -1 and -2 is drawn: %r" % (result,))


def negative_count_data_set(work):
    directory = os.path.join(work, "negative")
    os.makedirs(os.path.join(directory, "corrected"))
    write(os.path.join(directory, "obr.inp"), b"stn ab\n42\n\n0 1 2 3 0 5 6\n")
    records = []
    for kind, count in ((2, -1), (0, 2), (1, -2), (4, 2), (3, -150), (5, 1)):
        records.append(b" %d 20 30 3 150 4 12 30\n 1 2004 17 25 %d 50 8 1230\n" % (kind, count))
        records.extend(b"  1.5 2.5 3.5 4.5 5.5\n" for _ in range(max(count, 0)))
    write(os.path.join(directory, "stnab042.raw"), b"header\n" + b"".join(records))
    write(os.path.join(directory, "shipcr042.dat"), b"1 2 3 4 5.0 90.0 45.0\n" * 6)
    return directory


def check_no_triples(checks, program, work):
    """A data set whose raw record file holds no record is drawn, without a word."""
    directory = os.path.join(work, "empty")
    os.makedirs(os.path.join(directory, "corrected"))
    write(os.path.join(directory, "obr.inp"), b"stn ab\n42\n\n0 1 2 3 0 5 6\n")
    write(os.path.join(directory, "stnab042.raw"), b"header\n")
    write(os.path.join(directory, "shipcr042.dat"), b"")
    obr = os.path.join(os.path.dirname(program), "obr")
    written = subprocess.run([obr], cwd=directory, capture_output=True, timeout=300)
    result = run(program, [directory, "-o", os.path.join(work, "empty.png")])
    checks.expect(written.returncode == 0 and result.returncode == 0 and result.stderr == b"",
                  "a data set without records is drawn without a word: %r %r"
                  % (written, result))
    result = run(program, [directory, "-o", os.path.join(work, "empty.png"), "--triples", "1"])
    checks.expect(result.returncode == 1 and b"has no triples" in result.stderr,
                  "--triples on a data set without triples says it has none: %r" % (result,))


def check_misuses(checks, program, directory, work):
    fake = os.path.join(work, "fake", "matplotlib")
    os.makedirs(fake)
    with open(os.path.join(fake, "__init__.py"), "w") as f:
        f.write("raise RuntimeError('a broken installation')\n")
    broken = dict(os.environ, PYTHONPATH=os.path.dirname(fake))
    exiting = os.path.join(work, "exiting", "matplotlib")
    os.makedirs(exiting)
    with open(os.path.join(exiting, "__init__.py"), "w") as f:
        f.write("import sys\nsys.exit(3)\n")
    broken_exiting = dict(os.environ, PYTHONPATH=os.path.dirname(exiting))
    no_obr = dict(os.environ, OBR=os.path.join(work, "no-such-obr"))
    picture = os.path.join(work, "misuse.png")
    cases = [  # interpreter options, arguments, environment, exit status, the one line's text
        ([], [directory, "-o", picture], broken, 1, "installed but cannot be loaded"),
        ([], [directory, "-o", picture], broken_exiting, 1, "installed but cannot be loaded"),
        (["-S"], [directory, "-o", picture], None, 1, "matplotlib is missing"),
        ([], [directory, "-o", picture], no_obr, 1, "cannot run obr"),
        ([], [directory, "-o", picture, "--triples", "9"], None, 1, "triples 1 to 5"),
        ([], [directory, "-o", picture, "--triples", "x"], None, 1, "3,10-12"),
        ([], [directory, "-o", picture, "--triples", "4-2"], None, 1, "4-2 runs backwards"),
        ([], [directory, "-o", picture, "--triples", "0"], None, 1, "triples 1 to 5"),
        ([], [directory, "-o", picture, "--triples", "3-"], None, 1, "3,10-12"),
        ([], [directory, "-o", picture, "--triples", "1--2"], None, 1, "3,10-12"),
        ([], [directory, "-o", picture, "--triples", "\u0662"], None, 1, "3,10-12"),
        ([], [directory, "-o", os.path.join(work, "f.gif")], None, 2, ".png, .svg or .pdf"),
    ]
    for options, arguments, environment, status, text in cases:
        result = subprocess.run([sys.executable] + options + [program] + arguments,
                                capture_output=True, env=environment, timeout=300)
        lines = result.stderr.decode().splitlines()
        checks.expect(result.returncode == status and text in result.stderr.decode()
                      and (status == 2 or len(lines) == 1),
                      "%r %r ends %d with one line holding %r: %r"
                      % (options, arguments, status, text, result))
    checks.expect(not os.path.exists(picture), "a failed plot writes no picture")
    # A picture that cannot be written is told as such, and the name is left as it was.
    full_pdf, full_png, folder = (os.path.join(work, name) for name in ("full.pdf", "full.png",
                                                                         "folder.png"))
    os.symlink("/dev/full", full_pdf)
    os.symlink("/dev/full", full_png)
    os.mkdir(folder)
    for target, text in ((full_pdf, "full.pdf: No space left on device"),
                         (full_png, "full.png: No space left on device"),
                         (folder, "folder.png: Is a directory")):
        result = run(program, [directory, "-o", target])
        lines = result.stderr.decode().splitlines()
        checks.expect(result.returncode == 1 and len(lines) == 1 and text in lines[0],
                      "a picture that cannot be written: one line holding %r: %r"
                      % (text, result))
    checks.expect(os.path.islink(full_pdf) and os.path.islink(full_png)
                  and os.path.isdir(folder), "a picture that cannot be written leaves the "
                  "link or directory of its name")


def main():
    program, examples = os.path.abspath(sys.argv[1]), sys.argv[2]
    # matplotlib's caches go to a directory of the test's own, inherited by obr-plot's runs.
    os.environ["MPLCONFIGDIR"] = tempfile.mkdtemp(prefix="obr-plot-config-")
    try:
        return run_checks(program, examples)
    finally:
        shutil.rmtree(os.environ["MPLCONFIGDIR"])


def run_checks(program, examples):
    if importlib.util.find_spec("matplotlib") is None:
        print("skipped: %s has no matplotlib (Debian: apt-get install python3-matplotlib)"
              % sys.executable)
        return SKIP
    checks = Checks()
    work = tempfile.mkdtemp(prefix="obr-plot-")
    try:
        directory = example_directory(work, examples)
        plot = load_module(program)
        obr = os.path.join(os.path.dirname(program), "obr")
        check_drawn_values(checks, plot, obr, directory)
        check_table_numbers(checks, plot)
        check_binned(checks, plot)
        check_pictures(checks, program, directory, work)
        check_hostile_inputs(checks, program, work, examples)
        check_memory_bound(checks, program, work, examples)
        check_negative_counts(checks, program, work, negative_count_data_set)
        check_no_triples(checks, program, work)
        check_misuses(checks, program, directory, work)
    finally:
        shutil.rmtree(work)
    return checks.end()


if __name__ == "__main__":
    sys.exit(main())
