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
import pickle
import re
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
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
TABLE_BATCH_BYTES = 1 << 22  # the lines of a table converted at a time, while obr writes on
# The columns drawn from each table of numbers; the rest of a row is passed over.
DRAWN_COLUMNS = {"raw": ("record", "sample", "smp1"),
                 "ship": ("record", "speed", "heading", "course"),
                 "corrected": ("record", "sample", "smp1")}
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
    """The table's process has no more than TABLE_MEMORY_BYTES of address space (obr refuses
    what would take more, with its diagnostic of insufficient memory), and ends when obr-plot
    does, however obr-plot ends. OBR_PLOT_ADDRESS_LIMIT=off leaves the address space unbounded,
    for an obr built with a sanitizer, which cannot start under any such bound; the watchdog on
    its resident memory still holds."""
    import resource
    if os.environ.get("OBR_PLOT_ADDRESS_LIMIT") != "off":
        try:
            resource.setrlimit(resource.RLIMIT_AS, (TABLE_MEMORY_BYTES, TABLE_MEMORY_BYTES))
        except (OSError, ValueError):
            pass  # a lower limit is kept; the watchdog of read_all() bounds it all the same
    end_with_parent()


def end_with_parent():
    """The calling process is killed when the process that started it ends."""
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
    tables, or ends in the failure of the first that failed, in the order of TABLES."""

    def __init__(self, obr, directory):
        self.processes = []
        try:
            self.tables = [Table(DRAWN_COLUMNS.get(kind, ())) for kind, _ in TABLES]
        except OSError as problem:
            raise PlotFailure("no room for obr's tables: %s" % problem.strerror) from None
        try:
            for (kind, _), table in zip(TABLES, self.tables):
                self.processes.append(subprocess.Popen(
                    [obr, "--table=" + kind, "--", directory], stdin=subprocess.DEVNULL,
                    stdout=table.file, stderr=subprocess.PIPE, preexec_fn=start_table_process))
        except OSError as problem:
            self.end()
            raise PlotFailure("cannot run obr (%s): %s" % (obr, problem.strerror)) from None

    def end(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.wait()
            process.stderr.close()

    def collect(self, ended=None):
        """With ended, ended(kind, table) is called for each table whose run has ended well,
        as soon as it has."""
        try:
            errors = self.read_all(ended)
        finally:
            self.end()
        for (kind, what), process, err in zip(TABLES, self.processes, errors):
            if process.returncode == INSUFFICIENT_MEMORY:
                raise too_much_memory()
            if process.returncode != 0:
                lines = err.decode("utf-8", "replace").splitlines()
                severe = [line for line in lines if "severe" in line] or lines or [
                    "exit status %d" % process.returncode]
                raise PlotFailure("%s cannot be read: %s" % (what, severe[0].strip()))
        return {kind: table for (kind, _), table in zip(TABLES, self.tables)}

    def read_all(self, ended):
        """The standard error of every table's process, within the bounds above; meanwhile
        the tables are converted as obr writes them (into files, so that it never waits)."""
        errors = [io.BytesIO() for _ in self.processes]
        closing = set()  # the runs that have closed their standard error
        deadline = time.monotonic() + TABLE_SECONDS
        next_look = 0.0
        with selectors.DefaultSelector() as selector:
            for k, process in enumerate(self.processes):
                selector.register(process.stderr, selectors.EVENT_READ, k)
            open_pipes = len(self.processes)
            while open_pipes:
                for key, _ in selector.select(timeout=0.01):
                    chunk = os.read(key.fileobj.fileno(), 1 << 20)
                    if not chunk:  # its process is ending
                        selector.unregister(key.fileobj)
                        open_pipes -= 1
                        closing.add(key.data)
                        continue
                    errors[key.data].write(chunk)
                for k in sorted(closing):
                    if self.processes[k].poll() is not None:
                        closing.discard(k)
                        if ended is not None and self.processes[k].returncode == 0:
                            ended(TABLES[k][0], self.tables[k])
                for table in self.tables:
                    table.take()
                now = time.monotonic()
                if now < next_look:
                    continue
                next_look = now + 0.05
                if now > deadline:
                    raise PlotFailure("obr took more than %d s to read the data set %s"
                                      % (TABLE_SECONDS, "(an input that never ends?)"))
                size = sum(t.size() for t in self.tables) + sum(len(e.getbuffer()) for e in errors)
                if (size > TABLE_OUTPUT_BYTES or any(resident_bytes(p.pid) > TABLE_MEMORY_BYTES
                                                     for p in self.processes)):
                    raise too_much_memory()
        return [err.getvalue() for err in errors]


def too_much_memory():
    return PlotFailure("obr needed more than %d MB to read the data set, so one of its files "
                       "is none that obr reads (a line without end?)"
                       % (TABLE_MEMORY_BYTES >> 20))


# --- the numbers of a table -------------------------------------------------------------------
# obr writes the numbers of its tables as integers, as decimals without an exponent (-54.078,
# -0, 0.0000001) and as NaN. Those of at most 8 characters are converted a column of many lines
# at a time: the 8 bytes that end a cell, taken as one 64-bit word, hold all its characters,
# and a few operations on such words tell whether it is a plain decimal and give its digits as
# an integer below 10**8, which a double holds exactly. Divided by the power of ten of its
# decimals, exact too, it gives the double nearest to the decimal, as does the conversion of
# one text at a time, for the division is rounded once. Every other cell goes to float(),
# which takes numbers as numpy's reading of text does; a cell that is no number leaves the
# table to that reading, which also tells what it makes of it.

CELL_NUMBER = re.compile(rb"[-+.0-9A-Za-z]+")  # a cell that float() and numpy read alike


def memory_file():
    """A file in memory, or where the system makes none, a temporary file."""
    try:
        return os.fdopen(os.memfd_create("obr-table", os.MFD_CLOEXEC), "w+b")
    except (AttributeError, OSError):
        return tempfile.TemporaryFile()


class Table:
    """A table that obr writes into a file in memory. The numbers of the columns named are
    converted TABLE_BATCH_BYTES of lines at a time while obr writes on (take()). A table with
    a line of another number of cells than its header, or with a named cell that is no number,
    is left to numpy's reading of text (numeric_columns())."""

    def __init__(self, names=()):
        self.file = memory_file()
        self.names = tuple(names)
        self.taken = 0  # the bytes of the file read for their conversion
        self.rest = b""  # those of them after the last whole line
        self.shape = None  # the number of cells of a line and the indexes of the named ones
        self.numbers = [[] for _ in self.names]
        self.converting = bool(self.names)

    def size(self):
        return os.fstat(self.file.fileno()).st_size

    def getvalue(self):
        return self.read(0, self.size())

    def read(self, start, count):
        pieces = []
        while count > 0:
            piece = os.pread(self.file.fileno(), count, start)
            if not piece:
                break
            pieces.append(piece)
            start += len(piece)
            count -= len(piece)
        return b"".join(pieces)

    def take(self, last=False):
        """Converts the lines that obr has written since, once there are TABLE_BATCH_BYTES of
        them; with last, obr has written them all."""
        size = self.size()
        while (self.converting and size > self.taken
               and (last or size - self.taken >= TABLE_BATCH_BYTES)):
            piece = self.read(self.taken, min(size - self.taken, TABLE_BATCH_BYTES))
            if not piece:
                break
            self.taken += len(piece)
            self.convert(piece)
        if last and self.rest:
            self.give_up()  # a last line without an end: none that obr writes

    def convert(self, piece):
        # Eight bytes before the first line: each cell has a word of 8 bytes that ends it.
        buffer = b"".join((b"0" * 8, self.rest, piece))
        end = buffer.rfind(b"\n", 8) + 1
        self.rest = buffer[max(end, 8):]
        if len(self.rest) >= TABLE_BATCH_BYTES:
            self.give_up()  # a line longer than a batch: none that obr writes
            return
        if not end:
            return
        start = 8
        if self.shape is None:
            start = buffer.index(b"\n", 8) + 1
            try:
                columns = buffer[8:start - 1].decode("ascii").split("\t")
                self.shape = (len(columns), [columns.index(name) for name in self.names])
            except ValueError:
                self.give_up()
                return
        if start < end:
            numbers = batch_numbers(buffer, start, end, *self.shape)
            if numbers is None:
                self.give_up()
                return
            for part, column in zip(self.numbers, numbers):
                part.append(column)

    def give_up(self):
        self.converting = False
        self.rest, self.numbers = b"", []

    def columns(self, names):
        """The numbers of the columns named, as arrays; None unless they were converted."""
        if not self.converting or tuple(names) != self.names:
            return None
        self.take(last=True)
        if not (self.converting and self.shape):
            return None
        import numpy
        return {name: numpy.concatenate(part) if part else numpy.zeros(0)
                for name, part in zip(self.names, self.numbers)}


def batch_numbers(buffer, start, end, count, wanted):
    """The numbers of the columns `wanted` (their indexes) of the lines buffer[start:end],
    which hold `count` tab-separated cells each (start is 8 or more); None if a line holds
    another number of cells, or a cell of these columns is no number."""
    import numpy
    text = numpy.frombuffer(buffer, dtype=numpy.uint8, count=end)[start:]
    ends = numpy.flatnonzero((text - 9) < 2)  # the tabs and newlines
    rows = ends.size // count
    if ends.size != rows * count:
        return None
    ends = ends.reshape(rows, count)
    if numpy.count_nonzero(text == 10) != rows or not (text[ends[:, -1]] == 10).all():
        return None
    # words[k]: the 8 bytes before text[k], as one little-endian word
    words = numpy.ndarray((text.size,), dtype="<u8", buffer=buffer, offset=start - 8,
                          strides=(1,))
    line_starts = numpy.concatenate(([0], ends[:-1, -1] + 1))
    numbers = []
    for k in wanted:
        begin = ends[:, k - 1] + 1 if k else line_starts
        column = cell_numbers(text, words, begin, numpy.ascontiguousarray(ends[:, k]))
        if column is None:
            return None
        numbers.append(column)
    return numbers


def cell_numbers(text, words, begin, stop):
    """The numbers of the cells text[begin[k]:stop[k]] as doubles, or None if one is no
    number."""
    import numpy
    word = numpy.uint64

    def each_byte(value):
        return word(value * 0x0101010101010101)

    width = numpy.minimum(stop - begin, 9)  # 9: wider than a word
    inside = numpy.minimum(width, 8)
    # The cell's characters end its word; the bytes before them become digits 0, and so does
    # a minus sign.
    keep = numpy.array([~0 << 8 * (8 - w) & 0xFFFFFFFFFFFFFFFF for w in range(9)],
                       dtype=word)[inside]
    cells = words[stop] & keep | each_byte(0x30) & ~keep
    negative = text[begin] == 0x2D
    minus = numpy.array([(0x2D ^ 0x30) << 8 * (8 - w) if w else 0 for w in range(9)],
                        dtype=word)
    cells ^= minus[inside] * negative
    dots = cells ^ each_byte(0x2E)
    dots = ~((dots & each_byte(0x7F)) + each_byte(0x7F) | dots | each_byte(0x7F))  # 0x80: a dot
    dotted = dots != 0
    cells ^= (dots >> word(7)) * word(0x2E ^ 0x30)  # and the dot a digit 0
    plain = ((width <= 8) & (width - negative - dotted > 0) & ((dots & (dots - word(1))) == 0)
             & ((cells & each_byte(0xF0)) == each_byte(0x30))
             & (((cells & each_byte(0x0F)) + each_byte(0x06) & each_byte(0xF0)) == 0))
    # The eight digits as one integer, the first character's (in the lowest byte) the highest.
    digits = (cells & each_byte(0x0F)) * word(10 * 256 + 1) >> word(8)
    digits = (digits & word(0x00FF00FF00FF00FF)) * word(100 * 65536 + 1) >> word(16)
    digits = (digits & word(0x0000FFFF0000FFFF)) * word(10000 * (1 << 32) + 1) >> word(32)
    whole = digits.astype(numpy.float64)
    # The dot's byte (0 to 7), and so the decimals, 7 less that.
    place = (dots >> word(7)) * word(0x0001020304050607) >> word(56)
    decimals = (7 - place.astype(numpy.intp)) * dotted
    # whole = left * 10**(decimals + 1) + right, with the dot a digit 0; the cell's digits
    # make left * 10**decimals + right.
    powers = numpy.array([float(10 ** k) for k in range(9)])
    left = numpy.floor(whole / powers[decimals + 1]) * dotted
    values = (whole - left * (9 * powers[decimals])) / powers[decimals]
    numpy.negative(values, out=values, where=negative)
    for row in numpy.flatnonzero(~plain):
        cell = text[begin[row]:stop[row]].tobytes()
        if CELL_NUMBER.fullmatch(cell) is None:
            return None
        try:
            values[row] = float(cell)
        except ValueError:
            return None
    return values


def numeric_columns(table, names):
    """The named columns of a table (a Table) as float arrays, NaN where obr wrote NaN."""
    converted = table.columns(names)
    if converted is not None:
        return converted
    import numpy
    table = io.BytesIO(table.getvalue())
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
        raw = numeric_columns(tables["raw"], DRAWN_COLUMNS["raw"])
        ship = numeric_columns(tables["ship"], DRAWN_COLUMNS["ship"])
        corrected = numeric_columns(tables["corrected"], DRAWN_COLUMNS["corrected"])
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

    def state(self):
        """The data set as plain values, for another process (see from_state())."""
        fields = dict(vars(self))
        fields["triples"] = [vars(triple) for triple in self.triples]
        return fields

    @classmethod
    def from_state(cls, fields):
        data = cls.__new__(cls)
        vars(data).update(fields)
        data.triples = []
        for values in fields["triples"]:
            triple = Triple.__new__(Triple)
            vars(triple).update(values)
            data.triples.append(triple)
        return data

    def by_record(self, record, sample, value, records):
        """A records x samples array of first sample values, NaN where there is none or where
        the value was too wide for its field, and beside it where a sample line stands."""
        import numpy
        values = numpy.full((records, self.most_samples), numpy.nan)
        rows = sample > 0
        places = (record[rows].astype(int) - 1, sample[rows].astype(int) - 1)
        values[places] = value[rows]
        present = numpy.zeros((records, self.most_samples), dtype=bool)
        present[places] = True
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
    columns = [k for k, triple in enumerate(data.triples) if triple.corrected is not None]
    if not columns:
        return images, overflowed
    triples = [data.triples[k] for k in columns]
    # The records' rows (from 0) in the corrected file and in the raw record file. Beyond a
    # record's last sample its values are NaN, and so are the differences beyond the last
    # sample of either record.
    corrected_first = numpy.array([3 * (t.corrected - 1) for t in triples])
    raw_first = numpy.array([t.first_record - 1 for t in triples])
    north_offset = numpy.array([2 if t.mode == "l" else 0 for t in triples])
    values, present = data.written
    raw_values, _ = data.raw
    for name, offset in (("east", 1), ("north", north_offset)):
        rows = corrected_first + offset
        corrected = values[rows]
        images[name][:, columns] = corrected.T
        images[name + "_diff"][:, columns] = (corrected - raw_values[raw_first + offset]).T
        lost = (present[rows] & numpy.isnan(corrected)).T
        overflowed[name][:, columns] = lost
        overflowed[name + "_diff"][:, columns] = lost
    return images, overflowed


def binned(image):
    """Neighbouring triples averaged into at most MOST_IMAGE_COLUMNS columns."""
    import numpy
    columns = image.shape[1]
    if columns <= MOST_IMAGE_COLUMNS:
        return image
    edges = numpy.linspace(0, columns, MOST_IMAGE_COLUMNS + 1).astype(int)
    widths = numpy.diff(edges)
    out = numpy.full((image.shape[0], MOST_IMAGE_COLUMNS), numpy.nan)
    # The bins of one width at a time, in rows of their own laid out one after the other in
    # memory, so that each is summed in the same order as a bin alone.
    for width in numpy.unique(widths):
        bins = numpy.flatnonzero(widths == width)
        part = numpy.ascontiguousarray(image[:, edges[bins][:, None] + numpy.arange(width)])
        seen = ~numpy.isnan(part)
        counts = seen.sum(axis=2)
        sums = numpy.where(seen, part, 0.0).sum(axis=2)
        out[:, bins] = numpy.where(counts > 0, sums / numpy.maximum(counts, 1), numpy.nan)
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


def set_title(sides, text, fontsize, **options):
    """sides[0].set_title(text, ...), the title told to stay where matplotlib would leave it
    anyway. Placing it takes about as long as drawing the ticks of the axes: matplotlib
    raises a title only above a child axes, an x axis along the top, an offset text (such as
    1e6 or +1000) of the y axis of the axes or of its twins (the rest of sides), or a title
    reaching below the top of the axes, which a pad of half its size keeps from it. Called
    once everything is drawn in the axes."""
    import matplotlib
    axes = sides[0]
    pad = options.get("pad", matplotlib.rcParams["axes.titlepad"])
    if (matplotlib.rcParams["axes.titley"] is None and pad >= fontsize / 2
            and not axes.child_axes
            and all(side.xaxis.get_ticks_position() == "bottom"
                    and side.xaxis.get_label_position() == "bottom"
                    and not offset_text(side.yaxis) for side in sides)):
        options["y"] = 1.0
    axes.set_title(text, fontsize=fontsize, **options)


def offset_text(axis):
    """The text that the axis will show beside its tick labels, such as 1e6 or +1000."""
    formatter = axis.get_major_formatter()
    formatter.set_locs(axis.get_majorticklocs())
    return formatter.get_offset()


def symmetric_limit(*images):
    import numpy
    values = numpy.concatenate([numpy.abs(i[~numpy.isnan(i)]) for i in images])
    return float(numpy.percentile(values, 99)) or 1.0 if values.size else 1.0


def draw_image(figure, axes, bar, image, limit, title, unit, data, overflowed):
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
    axes.set_xlabel("triple, in the order obr finds them", fontsize=8)
    axes.set_ylabel("sample number", fontsize=8)
    axes.set_xlim(0.5, count + 0.5)
    whole_numbers(axes.xaxis, axes.yaxis)
    axes.tick_params(labelsize=7)
    bar_axes, bar_options = bar
    bar = figure.colorbar(shown, cax=bar_axes, **bar_options)
    bar.set_label(unit, fontsize=8)
    bar.ax.tick_params(labelsize=7)
    set_title((axes,), title, fontsize=9)


def draw_ship(sides, data):
    import numpy
    axes, other = sides
    records = numpy.arange(1, data.ship.shape[1] + 1)
    missing = data.ship < MISSING_LIMIT
    shown = numpy.where(missing, numpy.nan, data.ship)
    axes.plot(records, shown[0], color="tab:green", linewidth=0.8, label="speed")
    axes.set_xlabel("record", fontsize=8)
    axes.set_ylabel("speed", fontsize=8)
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
    set_title(sides, "ship values of every record", fontsize=9, loc="right")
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


class FigureFrame:
    """The figure and its axes before anything is drawn in them, in the order in which the
    drawing needs them; only the number of panels decides it, so that it can be made while
    the data set is being read."""

    def __init__(self, panel_count):
        import matplotlib
        matplotlib.use("Agg")
        from matplotlib.colorbar import make_axes_gridspec
        from matplotlib.figure import Figure
        self.panel_count = panel_count
        rows = math.ceil(panel_count / PANEL_COLUMNS)
        self.height = 8.2 + 2.0 * rows
        self.figure = Figure(figsize=(13.0, self.height))
        # Each part has a grid of its own, so that the colour bars of the images take no room
        # from the small panels below them. The margins are fixed, in inches: a layout engine
        # would take longer than everything else together.
        outer = self.figure.add_gridspec(4 + (rows > 0), 1,
                                         height_ratios=[2.0, 2.0, 1.3] + [1.6 * rows] * (rows > 0)
                                         + [0.3], left=0.055, right=0.955,
                                         top=1 - 0.75 / self.height, bottom=0.1 / self.height,
                                         hspace=0.5)
        image_rows = [outer[k].subgridspec(1, 2, wspace=0.2) for k in (0, 1)]
        self.images = []  # of IMAGES: the axes, its colour bar's and that bar's options
        for row, column in ((0, 0), (0, 1), (1, 0), (1, 1)):
            axes = self.figure.add_subplot(image_rows[row][column])
            # The colour bar's room, as figure.colorbar(ax=axes) makes it.
            bar_axes, bar_options = make_axes_gridspec(axes, pad=0.01, fraction=0.05)
            bar_axes.grid(visible=False, which="both", axis="both")
            self.images.append((axes, bar_axes, bar_options))
        self.ship = self.figure.add_subplot(outer[2])
        self.ship_sides = (self.ship, self.ship.twinx())
        self.panels = []
        if rows:
            grid = outer[3].subgridspec(rows, PANEL_COLUMNS, wspace=0.22, hspace=0.75)
            self.panels = [self.figure.add_subplot(grid[k // PANEL_COLUMNS, k % PANEL_COLUMNS])
                           for k in range(panel_count)]
        self.key = self.figure.add_subplot(outer[-1])


IMAGES = (("east", "east component, corrected", "value"),
          ("north", "north component, corrected", "value"),
          ("east_diff", "east: corrected minus raw first value", "corrected - raw"),
          ("north_diff", "north: corrected minus raw first value", "corrected - raw"))


def build_figure(data, title, panel_numbers, frame=None):
    """The figure of the data set, drawn into frame (a FigureFrame, used up) if it has room
    for its panels."""
    shown = panel_numbers[:MOST_PANELS]
    if frame is None or frame.panel_count != len(shown):
        frame = FigureFrame(len(shown))
    figure = frame.figure
    images, overflowed = component_images(data)
    value_limit = symmetric_limit(images["east"], images["north"])
    difference_limit = symmetric_limit(images["east_diff"], images["north_diff"])
    for (name, heading, unit), (axes, bar_axes, bar_options) in zip(IMAGES, frame.images):
        limit = difference_limit if name.endswith("_diff") else value_limit
        draw_image(figure, axes, (bar_axes, bar_options), images[name], limit, heading, unit,
                   data, overflowed[name])
    draw_ship(frame.ship_sides, data)
    for axes, number in zip(frame.panels, shown):
        draw_panel(axes, data, data.triples[number - 1])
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
    figure.suptitle("%s: %s" % (title, note), fontsize=10, y=1 - 0.15 / frame.height)
    handles = {}
    for axes in figure.axes:
        for handle, label in zip(*axes.get_legend_handles_labels()):
            if not label.startswith("_") and label not in ("speed", "heading", "course",
                                                           "missing ship value"):
                handles.setdefault(label, handle)
    frame.key.axis("off")
    if handles:
        frame.key.legend(list(handles.values()), list(handles.keys()), loc="center",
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


class DataSetReader:
    """The data set, read in a process of its own: obr's runs and the conversion of their
    tables go on there while this process loads matplotlib, on another CPU where there is one.
    The reader ends when obr-plot does, however obr-plot ends, and its obr runs with it."""

    def __init__(self, obr, directory):
        self.pid = self.pipe = self.last = None
        reading, writing = os.pipe()
        try:
            # A larger pipe takes the data set (some megabytes) in fewer turns.
            fcntl.fcntl(writing, F_SETPIPE_SZ, PIPE_BYTES)
        except OSError:
            pass
        parent = os.getpid()
        try:
            self.pid = os.fork()
        except OSError as problem:
            os.close(reading)
            os.close(writing)
            raise PlotFailure("cannot start a process to read the data set: %s"
                              % problem.strerror) from None
        if self.pid == 0:
            os.close(reading)
            read_data_set(writing, parent, obr, directory)  # does not return
        os.close(writing)
        self.pipe = os.fdopen(reading, "rb")
        kind, value = self.receive()  # obr's runs have started, or they could not
        if kind == "failure":
            self.end()
            raise PlotFailure(value)

    def receive(self):
        head = self.pipe.read(8)
        size = int.from_bytes(head, "little")
        body = self.pipe.read(size) if len(head) == 8 else b""
        if len(head) < 8 or len(body) < size:
            _, status = os.waitpid(self.pid, 0)
            self.pid = None
            raise PlotFailure("the process that reads the data set ended (%s) without a word"
                              % ("signal %d" % os.WTERMSIG(status) if os.WIFSIGNALED(status)
                                 else "exit status %d" % os.waitstatus_to_exitcode(status)))
        return pickle.loads(body)

    def triple_count(self):
        """The number of the data set's triples, once obr has found them; None if the reading
        ends, well or not, before it tells."""
        if self.last is None:
            self.last = self.receive()
        kind, value = self.last
        if kind != "triples":
            return None
        self.last = None
        return value

    def result(self):
        """The DataSet, or the failure that ended its reading."""
        try:
            kind, value = self.last or self.receive()
            while kind == "triples":
                kind, value = self.receive()
        finally:
            self.end()
        if kind == "failure":
            raise PlotFailure(value)
        return DataSet.from_state(value)

    def end(self):
        if self.pid is not None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            self.pid = None
        if self.pipe is not None:
            self.pipe.close()
            self.pipe = None


def read_data_set(pipe, parent, obr, directory):
    """The reader's process: it sends ("started", None) once obr's runs have started, then
    ("triples", their number) once the data set's triples are known, and ("data", the
    DataSet's state) or ("failure", the line that tells why) in place of the rest."""
    status = 1
    try:
        end_with_parent()
        if os.getppid() == parent:  # else obr-plot has ended already
            with os.fdopen(pipe, "wb") as out:
                status = 0
                def tell_triples(kind, table):
                    if kind == "triples":
                        send(out, ("triples", len(text_rows(table))))

                try:
                    runs = TableRuns(obr, directory)
                    send(out, ("started", None))
                    send(out, ("data", DataSet(runs.collect(tell_triples)).state()))
                except Exception as problem:
                    send(out, ("failure", failure_text(problem, directory)))
    finally:
        os._exit(status)


def send(out, message):
    body = pickle.dumps(message, protocol=pickle.HIGHEST_PROTOCOL)
    out.write(len(body).to_bytes(8, "little"))
    out.write(body)
    out.flush()


def draw(arguments):
    reader = DataSetReader(find_obr(), arguments.directory)
    try:
        load_matplotlib()
        # The figure's frame is made while obr reads the larger tables.
        frame = None
        count = reader.triple_count()
        if count is not None:
            try:
                frame = FigureFrame(len(chosen_triples(arguments.triples, count)[:MOST_PANELS]))
            except PlotFailure:
                pass  # told once the data set is read, if its reading does not fail first
        data = reader.result()
    finally:
        reader.end()
    panels = chosen_triples(arguments.triples, len(data.triples))
    title = os.path.basename(os.path.abspath(arguments.directory))
    write_picture(build_figure(data, title, panels, frame), arguments.output)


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
    except KeyboardInterrupt:
        return 130
    except Exception as problem:  # whatever goes wrong is told in one line
        print("obr-plot: %s" % failure_text(problem, arguments.directory), file=sys.stderr)
        return 1
    return 0


def failure_text(problem, directory):
    if isinstance(problem, PlotFailure):
        return str(problem)
    if isinstance(problem, MemoryError):
        return "out of memory"
    return "cannot draw %s: %s: %s" % (directory, type(problem).__name__, problem)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
