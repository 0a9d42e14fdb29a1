#!/usr/bin/python3
"""obr-plot: a quick look at a data set that obr has corrected.

    obr-plot [DIR] -o FILE.png|FILE.svg|FILE.pdf [--triples LIST]

Draws the data set in the directory DIR (by default the current one): every triple that obr
finds there, in the walk's order, as an image of its corrected east and north components
against the sample number, and of their differences from the raw values; the ship's values
along the records; and small panels of a few triples (those of LIST, such as 3,10-12). Values
too wide for the corrected file's fields, missing ship values and the triples dropped for them
are marked. The values are those that obr itself reads and writes (obr --table), so obr must
be beside obr-plot, on the PATH, or named by the environment variable OBR.
"""
import argparse
import fcntl
import importlib.util
import io
import math
import os
import re
import selectors
import shutil
import signal
import subprocess
import sys
import time

MOST_PANELS = 12  # the small panels drawn at most; without --triples, DEFAULT_PANELS of them
DEFAULT_PANELS = 8
PANEL_COLUMNS = 4
MOST_IMAGE_COLUMNS = 400  # beyond this many triples, neighbouring triples share a column
MISSING_LIMIT = -98.0  # a ship value below it is missing
# A table of obr never takes longer or more memory than this on a data set it can read;
# anything beyond it (a FIFO with no writer, a line without end such as /dev/zero) is refused.
TABLE_SECONDS = 120.0
TABLE_MEMORY_BYTES = 1 << 30
TABLE_OUTPUT_BYTES = 1 << 30
INSUFFICIENT_MEMORY = 66  # obr's exit status when it is refused memory
F_SETPIPE_SZ = 1031  # Linux
PIPE_BYTES = 1 << 20
OVERFLOW_LABEL = "too wide for its field in the corrected file (asterisks)"
NO_VALUE_COLOUR = "0.85"
MISSING_MATPLOTLIB = ("obr-plot: matplotlib is missing: install the Debian package "
                      "python3-matplotlib (it serves /usr/bin/python3)")


class PlotFailure(Exception):
    """A failure that ends obr-plot with its one line and exit status 1."""


# --- obr's tables ---------------------------------------------------------------------------

def find_obr():
    """obr named by OBR, else beside this program, else on the PATH."""
    named = os.environ.get("OBR")
    if named:
        return named
    beside = os.path.join(os.path.dirname(os.path.realpath(sys.argv[0])), "obr")
    if os.path.isfile(beside) and os.access(beside, os.X_OK):
        return beside
    found = shutil.which("obr")
    if found is None:
        raise PlotFailure("obr is not beside obr-plot nor on the PATH; name it by OBR=PATH")
    return found


def resident_bytes(pid):
    try:
        with open("/proc/%d/statm" % pid, "rb") as f:
            return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")
    except (OSError, ValueError, IndexError):
        return 0


def start_table_process():
    """The table's process has no more than TABLE_MEMORY_BYTES (obr refuses what would take
    more, with its diagnostic of insufficient memory), and ends when obr-plot does, however
    obr-plot ends."""
    import resource
    try:
        resource.setrlimit(resource.RLIMIT_AS, (TABLE_MEMORY_BYTES, TABLE_MEMORY_BYTES))
    except (OSError, ValueError):
        pass  # a lower limit is kept; the watchdog of read_all() bounds it all the same
    try:
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


TABLES = (("raw", "the raw record file"), ("ship", "the ship track file"),
          ("triples", "the data set"), ("corrected", "the corrected file"))


class TableRuns:
    """obr --table=KIND for each table of the data set, all at once; collect() gives their
    outputs, or ends in the failure of the first that failed, in the order of TABLES."""

    def __init__(self, obr, directory):
        self.processes = []
        try:
            for kind, _ in TABLES:
                self.processes.append(subprocess.Popen(
                    [obr, "--table=" + kind, "--", directory], stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=start_table_process))
        except OSError as problem:
            self.end()
            raise PlotFailure("cannot run obr (%s): %s" % (obr, problem.strerror)) from None
        for process in self.processes:
            # Larger pipes let obr write on while this program takes another table's bytes.
            try:
                fcntl.fcntl(process.stdout.fileno(), F_SETPIPE_SZ, PIPE_BYTES)
            except OSError:
                pass

    def end(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait()
            process.stdout.close()
            process.stderr.close()

    def collect(self):
        try:
            outputs = self.read_all()
        finally:
            self.end()
        for (kind, what), process, (out, err) in zip(TABLES, self.processes, outputs):
            if process.returncode == INSUFFICIENT_MEMORY:
                raise too_much_memory()
            if process.returncode != 0:
                lines = err.decode("utf-8", "replace").splitlines()
                severe = [line for line in lines if "severe" in line] or lines or [
                    "exit status %d" % process.returncode]
                raise PlotFailure("%s cannot be read: %s" % (what, severe[0].strip()))
        return {kind: out for (kind, _), (out, _) in zip(TABLES, outputs)}  # BytesIO each

    def read_all(self):
        """Standard output and error of every table's process, within the bounds above."""
        outputs = [(io.BytesIO(), io.BytesIO()) for _ in self.processes]
        size = 0
        deadline = time.monotonic() + TABLE_SECONDS
        next_look = 0.0
        with selectors.DefaultSelector() as selector:
            for process, (out, err) in zip(self.processes, outputs):
                selector.register(process.stdout, selectors.EVENT_READ, out)
                selector.register(process.stderr, selectors.EVENT_READ, err)
            open_pipes = 2 * len(self.processes)
            while open_pipes:
                for key, _ in selector.select(timeout=0.2):
                    chunk = os.read(key.fileobj.fileno(), 1 << 20)
                    if not chunk:
                        selector.unregister(key.fileobj)
                        open_pipes -= 1
                        continue
                    key.data.write(chunk)
                    size += len(chunk)
                now = time.monotonic()
                if now < next_look:
                    continue
                next_look = now + 0.05
                if now > deadline:
                    raise PlotFailure("obr took more than %d s to read the data set %s"
                                      % (TABLE_SECONDS, "(an input that never ends?)"))
                if (size > TABLE_OUTPUT_BYTES or any(resident_bytes(p.pid) > TABLE_MEMORY_BYTES
                                                     for p in self.processes)):
                    raise too_much_memory()
        return [(out, err.getvalue()) for out, err in outputs]


def too_much_memory():
    return PlotFailure("obr needed more than %d MB to read the data set, so one of its files "
                       "is none that obr reads (a line without end?)"
                       % (TABLE_MEMORY_BYTES >> 20))


def numeric_columns(table, names):
    """The named columns of a table (a file of its bytes) as float arrays, NaN where obr
    wrote NaN."""
    import numpy
    table.seek(0)
    columns = table.readline().decode("ascii").rstrip("\n").split("\t")
    try:
        wanted = [columns.index(name) for name in names]
    except ValueError as problem:
        raise PlotFailure("obr wrote a table without the column %s" % problem) from None
    start = table.tell()
    if table.seek(0, io.SEEK_END) == start:
        return {name: numpy.zeros(0) for name in names}
    table.seek(start)
    values = numpy.loadtxt(table, delimiter="\t", usecols=wanted, ndmin=2, comments=None,
                           dtype=float)
    table.close()
    return {name: values[:, k] for k, name in enumerate(names)}


def text_rows(table):
    """The rows of a small table (a file of its bytes) as dictionaries of texts."""
    lines = table.getvalue().decode("utf-8", "replace").split("\n")
    names = lines[0].split("\t")
    return [dict(zip(names, line.split("\t"))) for line in lines[1:] if line]


# --- what is drawn ----------------------------------------------------------------------------

class Triple:
    def __init__(self, number, first_record, mode, written, missing):
        self.number = number
        self.first_record = first_record
        self.mode = mode
        self.written = written
        self.missing = missing  # the missing ship values that dropped it, as obr names them
        self.corrected = None  # its triple in the corrected file, when written

    def east_record(self):
        return self.first_record + 1

    def north_record(self):
        return self.first_record + (2 if self.mode == "l" else 0)


class DataSet:
    """The values of one data set as obr reads and wrote them: the triples the walk found,
    the first sample values of every raw record and of every corrected record, and the ship
    values of every record."""

    def __init__(self, tables):
        import numpy
        self.triples = [Triple(int(row["triple"]), int(row["first_record"]), row["mode"],
                               row["written"] == "1", row["missing"])
                        for row in text_rows(tables["triples"])]
        raw = numeric_columns(tables["raw"], ["record", "sample", "smp1"])
        ship = numeric_columns(tables["ship"], ["record", "speed", "heading", "course"])
        corrected = numeric_columns(tables["corrected"], ["record", "sample", "smp1"])
        self.records = int(raw["record"].max()) if raw["record"].size else 0
        self.most_samples = max(1, int(raw["sample"].max()) if raw["sample"].size else 1,
                                int(corrected["sample"].max()) if corrected["sample"].size
                                else 1)
        self.raw = self.by_record(raw["record"], raw["sample"], raw["smp1"], self.records)
        corrected_records = int(corrected["record"].max()) if corrected["record"].size else 0
        self.written = self.by_record(corrected["record"], corrected["sample"],
                                      corrected["smp1"], corrected_records)
        self.ship = numpy.stack([ship["speed"], ship["heading"], ship["course"]]) \
            if ship["record"].size else numpy.zeros((3, 0))
        self.match_corrected_triples(corrected_records)

    def by_record(self, record, sample, value, records):
        """A records x samples array of first sample values, NaN where there is none or where
        the value was too wide for its field, and beside it where a sample line stands."""
        import numpy
        values = numpy.full((records, self.most_samples), numpy.nan)
        rows = sample > 0
        values[record[rows].astype(int) - 1, sample[rows].astype(int) - 1] = value[rows]
        present = numpy.zeros((records, self.most_samples), dtype=bool)
        present[record[rows].astype(int) - 1, sample[rows].astype(int) - 1] = True
        return values, present

    def match_corrected_triples(self, corrected_records):
        written = [t for t in self.triples if t.written]
        if corrected_records != 3 * len(written):
            raise PlotFailure("the corrected file holds %d triples, but obr writes %d from this "
                              "data set: run obr again" % (corrected_records // 3, len(written)))
        for k, triple in enumerate(written):
            triple.corrected = k + 1

    def samples_of(self, values, record):
        """The sample values of a record (1-based) up to its last sample."""
        array, present = values
        row_present = present[record - 1]
        count = int(row_present.nonzero()[0].max()) + 1 if row_present.any() else 0
        return array[record - 1, :count], row_present[:count]

    def components(self, triple):
        """East and north: corrected, raw, and whether each corrected value was written."""
        raw_east, _ = self.samples_of(self.raw, triple.east_record())
        raw_north, _ = self.samples_of(self.raw, triple.north_record())
        if triple.corrected is None:
            return None, None, raw_east, raw_north
        first = 3 * (triple.corrected - 1) + 1
        east = self.samples_of(self.written, first + 1)
        north = self.samples_of(self.written, first + (2 if triple.mode == "l" else 0))
        return east, north, raw_east, raw_north


def component_images(data):
    """For each triple (columns) and sample (rows): corrected east and north and their
    differences from the raw values, and for each where the values were too wide for their
    fields."""
    import numpy
    count = len(data.triples)
    shape = (data.most_samples, count)
    images = {name: numpy.full(shape, numpy.nan)
              for name in ("east", "north", "east_diff", "north_diff")}
    overflowed = {name: numpy.zeros(shape, dtype=bool) for name in images}
    for column, triple in enumerate(data.triples):
        east, north, raw_east, raw_north = data.components(triple)
        if east is None:
            continue
        for name, (values, written), raw in (("east", east, raw_east),
                                             ("north", north, raw_north)):
            images[name][:values.size, column] = values
            size = min(values.size, raw.size)
            images[name + "_diff"][:size, column] = values[:size] - raw[:size]
            lost = written & numpy.isnan(values)
            overflowed[name][:values.size, column] = lost
            overflowed[name + "_diff"][:values.size, column] = lost
    return images, overflowed


def binned(image):
    """Neighbouring triples averaged into at most MOST_IMAGE_COLUMNS columns."""
    import numpy
    columns = image.shape[1]
    if columns <= MOST_IMAGE_COLUMNS:
        return image
    edges = numpy.linspace(0, columns, MOST_IMAGE_COLUMNS + 1).astype(int)
    out = numpy.full((image.shape[0], MOST_IMAGE_COLUMNS), numpy.nan)
    for k in range(MOST_IMAGE_COLUMNS):
        part = image[:, edges[k]:edges[k + 1]]
        seen = ~numpy.isnan(part)
        counts = seen.sum(axis=1)
        sums = numpy.where(seen, part, 0.0).sum(axis=1)
        out[:, k] = numpy.where(counts > 0, sums / numpy.maximum(counts, 1), numpy.nan)
    return out


def chosen_triples(text, count):
    """The triple numbers of a LIST such as 3,10-12, or an even spread of DEFAULT_PANELS."""
    if text is None:
        if count <= DEFAULT_PANELS:
            return list(range(1, count + 1))
        return sorted({round(1 + k * (count - 1) / (DEFAULT_PANELS - 1))
                       for k in range(DEFAULT_PANELS)})
    numbers = []
    for part in text.split(","):
        # Digits 0-9 only: int() would also take other scripts' digits, and "3-" is no range.
        found = re.fullmatch(r"\s*([0-9]+)\s*(?:-\s*([0-9]+)\s*)?", part)
        if found is None:
            raise PlotFailure("--triples wants numbers and ranges such as 3,10-12, not %r"
                              % text)
        low, high = int(found.group(1)), int(found.group(2) or found.group(1))
        if high < low:
            raise PlotFailure("--triples %s: the range %s runs backwards" % (text, part.strip()))
        if count == 0:
            raise PlotFailure("--triples %s: the data set has no triples" % text)
        if low < 1 or high > count:
            raise PlotFailure("--triples %s: the data set has triples 1 to %d" % (text, count))
        numbers.extend(range(low, high + 1))
    return list(dict.fromkeys(numbers))


# --- the figure -------------------------------------------------------------------------------

def whole_numbers(*axis):
    from matplotlib.ticker import MaxNLocator
    for one in axis:
        one.set_major_locator(MaxNLocator(integer=True))


def symmetric_limit(*images):
    import numpy
    values = numpy.concatenate([numpy.abs(i[~numpy.isnan(i)]) for i in images])
    return float(numpy.percentile(values, 99)) or 1.0 if values.size else 1.0


def draw_image(figure, axes, image, limit, title, unit, data, overflowed):
    import matplotlib
    import numpy
    from matplotlib.colors import ListedColormap
    count = max(image.shape[1], 1)  # a data set without triples gets one empty column
    colours = matplotlib.colormaps["RdBu_r"].copy()
    colours.set_bad(NO_VALUE_COLOUR)
    extent = (0.5, count + 0.5, image.shape[0] + 0.5, 0.5)
    shown = axes.imshow(binned(image), aspect="auto", interpolation="nearest", cmap=colours,
                        vmin=-limit, vmax=limit, extent=extent)
    axes.plot([], [], linestyle="none", marker="s", color=NO_VALUE_COLOUR,
              label="no value: a dropped triple, or no such sample")
    if overflowed.any():
        # Overflowed values in black over the colours; a column of several triples is
        # marked when any of them has one.
        marked = binned(overflowed.astype(float)) > 0
        axes.imshow(numpy.ma.masked_where(~marked, marked), aspect="auto",
                    interpolation="nearest", cmap=ListedColormap(["black"]), extent=extent)
        axes.plot([], [], linestyle="none", marker="s", color="black", label=OVERFLOW_LABEL)
    dropped = [t.number for t in data.triples if not t.written]
    if dropped:
        axes.plot(dropped, [0.5] * len(dropped), linestyle="none", marker="v", color="black",
                  markersize=5, clip_on=False, label="dropped triple (missing ship value)")
    axes.set_title(title, fontsize=9)
    axes.set_xlabel("triple, in the order obr finds them", fontsize=8)
    axes.set_ylabel("sample number", fontsize=8)
    axes.set_xlim(0.5, count + 0.5)
    whole_numbers(axes.xaxis, axes.yaxis)
    axes.tick_params(labelsize=7)
    bar = figure.colorbar(shown, ax=axes, pad=0.01, fraction=0.05)
    bar.set_label(unit, fontsize=8)
    bar.ax.tick_params(labelsize=7)


def draw_ship(axes, data):
    import numpy
    records = numpy.arange(1, data.ship.shape[1] + 1)
    missing = data.ship < MISSING_LIMIT
    shown = numpy.where(missing, numpy.nan, data.ship)
    axes.plot(records, shown[0], color="tab:green", linewidth=0.8, label="speed")
    axes.set_xlabel("record", fontsize=8)
    axes.set_ylabel("speed", fontsize=8)
    other = axes.twinx()
    other.plot(records, shown[1], color="tab:purple", linewidth=0.6, label="heading")
    other.plot(records, shown[2], color="tab:brown", linewidth=0.6, label="course")
    other.set_ylabel("heading, course (degrees)", fontsize=8)
    for side in (axes, other):
        side.tick_params(labelsize=7)
    lost = numpy.nonzero(missing.any(axis=0))[0] + 1
    if lost.size:
        axes.plot(lost, [0.0] * lost.size, linestyle="none", marker="x", color="red",
                  markersize=5, transform=axes.get_xaxis_transform(), clip_on=False,
                  label="missing ship value")
    axes.set_xlim(0.5, max(1, records.size) + 0.5)
    axes.set_title("ship values of every record", fontsize=9, loc="right")
    handles = axes.get_legend_handles_labels()
    more = other.get_legend_handles_labels()
    axes.legend(handles[0] + more[0], handles[1] + more[1], fontsize=7, loc="lower left",
                bbox_to_anchor=(0.0, 1.0), ncol=4, frameon=False, borderaxespad=0.1)


def draw_panel(axes, data, triple):
    import numpy
    east, north, raw_east, raw_north = data.components(triple)
    if east is not None:
        for (values, written), colour, name in ((east, "tab:red", "east"),
                                                (north, "tab:blue", "north")):
            numbers = numpy.arange(1, values.size + 1)
            axes.plot(numbers, values, ".-", color=colour, linewidth=1, markersize=2,
                      label=name + ", corrected")
            lost = numbers[written & numpy.isnan(values)]
            if lost.size:
                axes.plot(lost, [1.0] * lost.size, linestyle="none", marker="x",
                          color="magenta", transform=axes.get_xaxis_transform(),
                          clip_on=False, label=OVERFLOW_LABEL)
    for values, colour, name in ((raw_east, "tab:orange", "east record"),
                                 (raw_north, "tab:cyan", "north record")):
        axes.plot(numpy.arange(1, values.size + 1), values, "--", color=colour, linewidth=0.8,
                  label=name + ", raw")
    title = "triple %d: records %d-%d, mode %s" % (triple.number, triple.first_record,
                                                    triple.first_record + 2, triple.mode)
    if not triple.written:
        title += "\ndropped: " + (triple.missing or "missing ship value")
    axes.set_title(title, fontsize=7, pad=2, color="black" if triple.written else "darkred")
    axes.set_xlabel("sample number", fontsize=7, labelpad=1)
    axes.set_ylabel("value", fontsize=7, labelpad=1)
    axes.tick_params(labelsize=6, length=2, pad=1)
    whole_numbers(axes.xaxis)
    axes.grid(True, linewidth=0.3)


def build_figure(data, title, panel_numbers):
    import matplotlib
    matplotlib.use("Agg")
    from matplotlib.figure import Figure

    shown = panel_numbers[:MOST_PANELS]
    rows = math.ceil(len(shown) / PANEL_COLUMNS)
    height = 8.2 + 2.0 * rows
    figure = Figure(figsize=(13.0, height))
    # Each part has a grid of its own, so that the colour bars of the images take no room
    # from the small panels below them. The margins are fixed, in inches: a layout engine
    # would take longer than everything else together.
    outer = figure.add_gridspec(4 + (rows > 0), 1,
                                height_ratios=[2.0, 2.0, 1.3] + [1.6 * rows] * (rows > 0)
                                + [0.3], left=0.055, right=0.955, top=1 - 0.75 / height,
                                bottom=0.1 / height, hspace=0.5)
    images, overflowed = component_images(data)
    value_limit = symmetric_limit(images["east"], images["north"])
    difference_limit = symmetric_limit(images["east_diff"], images["north_diff"])
    places = [("east", (0, 0), value_limit, "east component, corrected", "value"),
              ("north", (0, 1), value_limit, "north component, corrected", "value"),
              ("east_diff", (1, 0), difference_limit,
               "east: corrected minus raw first value", "corrected - raw"),
              ("north_diff", (1, 1), difference_limit,
               "north: corrected minus raw first value", "corrected - raw")]
    image_rows = [outer[k].subgridspec(1, 2, wspace=0.2) for k in (0, 1)]
    for name, (row, column), limit, heading, unit in places:
        draw_image(figure, figure.add_subplot(image_rows[row][column]), images[name], limit,
                   heading, unit, data, overflowed[name])
    draw_ship(figure.add_subplot(outer[2]), data)
    if rows:
        panel_grid = outer[3].subgridspec(rows, PANEL_COLUMNS, wspace=0.22, hspace=0.75)
        for k, number in enumerate(shown):
            draw_panel(figure.add_subplot(panel_grid[k // PANEL_COLUMNS, k % PANEL_COLUMNS]),
                       data, data.triples[number - 1])
    overflow_count = int(overflowed["east"].sum() + overflowed["north"].sum())
    dropped = sum(1 for t in data.triples if not t.written)
    note = "%d records, %d triples found, %d written, %d dropped" % (
        data.records, len(data.triples), len(data.triples) - dropped, dropped)
    if overflow_count:
        note += ", %d corrected values too wide for their fields" % overflow_count
    if len(data.triples) > MOST_IMAGE_COLUMNS:
        note += "; images: neighbouring triples averaged"
    if len(panel_numbers) > len(shown):
        note += "; panels: the first %d of the %d chosen" % (len(shown), len(panel_numbers))
    figure.suptitle("%s: %s" % (title, note), fontsize=10, y=1 - 0.15 / height)
    handles = {}
    for axes in figure.axes:
        for handle, label in zip(*axes.get_legend_handles_labels()):
            if not label.startswith("_") and label not in ("speed", "heading", "course",
                                                           "missing ship value"):
                handles.setdefault(label, handle)
    key = figure.add_subplot(outer[-1])
    key.axis("off")
    if handles:
        key.legend(list(handles.values()), list(handles.keys()), loc="center",
                   ncol=min(len(handles), 6), fontsize=7, frameon=False)
    return figure


# --- the program ------------------------------------------------------------------------------

def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="obr-plot", description=__doc__.split("\n\n")[2])
    parser.add_argument("directory", metavar="DIR", nargs="?", default=".",
                        help="the data set's working directory (default: the current one)")
    parser.add_argument("-o", dest="output", metavar="FILE", required=True,
                        help="the picture: FILE.png, FILE.svg or FILE.pdf")
    parser.add_argument("--triples", metavar="LIST",
                        help="the triples drawn in small panels, such as 3,10-12 (at most %d; "
                        "by default %d spread over the data set)" % (MOST_PANELS,
                                                                   DEFAULT_PANELS))
    arguments = parser.parse_args(argv)
    if os.path.splitext(arguments.output)[1].lower() not in (".png", ".svg", ".pdf"):
        parser.error("the picture's name must end in .png, .svg or .pdf: %s" % arguments.output)
    return arguments


def load_matplotlib():
    """Tells a matplotlib that is missing from one that is installed but cannot be loaded."""
    for module in ("matplotlib", "numpy"):
        if importlib.util.find_spec(module) is None:
            raise PlotFailure(MISSING_MATPLOTLIB[len("obr-plot: "):])
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.figure  # noqa: F401
        import numpy  # noqa: F401
    except (Exception, SystemExit) as problem:  # a broken installation fails in any way
        detail = str(problem).splitlines()[0] if str(problem) else type(problem).__name__
        if isinstance(problem, SystemExit):
            detail = "it exits with %s while loading" % problem.code
        raise PlotFailure("matplotlib is installed but cannot be loaded (%s): reinstall "
                          "python3-matplotlib" % detail) from None


def draw(arguments):
    # obr reads the data set while matplotlib loads.
    runs = TableRuns(find_obr(), arguments.directory)
    try:
        load_matplotlib()
    except PlotFailure:
        runs.end()
        raise
    data = DataSet(runs.collect())
    panels = chosen_triples(arguments.triples, len(data.triples))
    title = os.path.basename(os.path.abspath(arguments.directory))
    write_picture(build_figure(data, title, panels), arguments.output)


def write_picture(figure, path):
    """The picture is drawn in memory and then written, so that a failed write is told as one
    and nothing is left of it; only a file that this write emptied is removed, never a link,
    a device or a directory of that name."""
    picture = io.BytesIO()
    figure.savefig(picture, format=os.path.splitext(path)[1][1:].lower(), dpi=100)
    try:
        with open(path, "wb") as out:
            out.write(picture.getbuffer())
    except OSError as problem:
        if not os.path.islink(path) and os.path.isfile(path):
            os.remove(path)
        raise PlotFailure("%s: %s" % (path, problem.strerror or problem)) from None


def main(argv):
    arguments = parse_arguments(argv)
    try:
        draw(arguments)
    except PlotFailure as failure:
        print("obr-plot: %s" % failure, file=sys.stderr)
        return 1
    except MemoryError:
        print("obr-plot: out of memory", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return 130
    except Exception as problem:  # whatever else goes wrong is told in one line too
        print("obr-plot: cannot draw %s: %s: %s" % (arguments.directory, type(problem).__name__,
                                                   problem), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
