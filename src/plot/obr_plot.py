#!/usr/bin/python3
"""obr-plot: a quick-look plot of a corrected file written by obr.

    obr-plot [--raw RAW] CORRECTED -o FILE.png|FILE.svg|FILE.pdf

For every triple of the corrected file, in file order, a small panel shows the east and north
components against the sample number, labelled by its first record's header values; a panel
above them follows the first sample's east and north components along the triples. With
--raw, the uncorrected first sample values of the same records are drawn beside them.
"""
import argparse
import math
import os
import re
import sys

MOST_PANELS = 300  # beyond this many triples only the first are drawn, with a note
COLUMNS = 8
HEADER1_FIELDS = [(0, 2), (3, 5), (6, 9), (10, 12), (13, 16), (17, 19), (20, 22), (23, 25)]
HEADER2_FIELDS = [(0, 3), (4, 8), (9, 12), (13, 16), (17, 20), (21, 24), (25, 27), (28, 32)]
SAMPLE_FIELDS = [(0, 8), (8, 16), (16, 24), (24, 32), (32, 40)]
MISSING_MATPLOTLIB = ("obr-plot: matplotlib is missing: install the Debian package "
                      "python3-matplotlib (it serves /usr/bin/python3)")


class NotCorrectedFile(Exception):
    pass


class UnreadableRawFile(Exception):
    pass


class Record:
    def __init__(self, header1, header2, first_values):
        self.header1 = header1  # kind, tilt, azimuth and five further values
        self.header2 = header2  # eight values; the fifth is the sample count
        self.first_values = first_values  # the first sample value of each sample line


class Triple:
    """Three records of a corrected file, in their roles: mode l writes them as unchanged,
    east, north; mode h as north, east, unchanged."""

    def __init__(self, records):
        self.records = records
        self.mode = "l" if records[0].header1[0] == 2 else "h"
        self.east = records[1].first_values
        self.north = (records[2] if self.mode == "l" else records[0]).first_values

    def label(self, number):
        values = " ".join("*" if v is None else str(v) for v in self.records[0].header2[:4])
        return "%d %s: %s" % (number, self.mode, values)


def file_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    if not data.endswith(b"\r\n"):
        raise NotCorrectedFile("its lines do not end in CR LF")
    lines = data[:-2].split(b"\r\n")
    for number, line in enumerate(lines, start=1):
        if b"\n" in line or b"\r" in line:
            raise NotCorrectedFile("line %d does not end in CR LF" % number)
    return [line.decode("latin-1") for line in lines]


def fixed_value(line, start, end, convert):
    text = line[start:end].strip()
    if text and set(text) == {"*"}:
        return None  # a value too wide for its field
    return convert(text)


def fixed_fields(line, fields, width, convert, what, number):
    if len(line) != width:
        raise NotCorrectedFile("line %d is no %s (it has %d characters, not %d)"
                               % (number, what, len(line), width))
    try:
        return [fixed_value(line, start, end, convert) for start, end in fields]
    except ValueError:
        raise NotCorrectedFile("line %d is no %s" % (number, what)) from None


def read_corrected_file(path):
    """The triples of a corrected file and its header line."""
    lines = file_lines(path)
    records, pos = [], 1
    while pos < len(lines):
        header1 = fixed_fields(lines[pos], HEADER1_FIELDS, 25, int, "record header line", pos + 1)
        header2 = fixed_fields(lines[pos + 1] if pos + 1 < len(lines) else "", HEADER2_FIELDS, 32,
                               int, "second record header line", pos + 2)
        count = header2[4]
        if count is None or count < 0 or pos + 2 + count > len(lines):
            raise NotCorrectedFile("the record at line %d has not its %s sample lines"
                                   % (pos + 1, count))
        first_values = []
        for k in range(pos + 2, pos + 2 + count):
            values = fixed_fields(lines[k], SAMPLE_FIELDS, 42, float, "sample line", k + 1)
            if lines[k][40:] != " 0":
                raise NotCorrectedFile("line %d is no sample line of a corrected file" % (k + 1))
            first_values.append(math.nan if values[0] is None else values[0])
        records.append(Record(header1, header2, first_values))
        pos += 2 + count
    if len(records) % 3 != 0:
        raise NotCorrectedFile("it holds %d records, not triples" % len(records))
    triples = [Triple(records[k:k + 3]) for k in range(0, len(records), 3)]
    for number, triple in enumerate(triples, start=1):
        kinds = [r.header1[0] for r in triple.records]
        if kinds[0] not in (2, 4) or triple.records[1].header1[2] != 90:
            raise NotCorrectedFile("triple %d (kinds %s) is no corrected triple" % (number, kinds))
    return lines[0], triples


def read_raw_records(path):
    """The records of a raw record file: header values and first sample values. Numbers are
    separated by blanks, tabs or commas."""
    with open(path, "rb") as f:
        lines = [line.rstrip(b"\r").decode("latin-1") for line in f.read().split(b"\n")]
    split = re.compile(r"[ \t,]+")

    def numbers(line, convert):
        return [convert(v) for v in split.split(line.strip()) if v]

    records, pos = [], 1
    try:
        while pos + 1 < len(lines) and lines[pos].strip():
            header1 = numbers(lines[pos], int)[:8]
            header2 = numbers(lines[pos + 1], int)[:8]
            count = header2[4]
            first_values = [numbers(lines[k], float)[0] for k in range(pos + 2, pos + 2 + count)]
            records.append(Record(header1, header2, first_values))
            pos += 2 + count
    except (ValueError, IndexError):
        raise UnreadableRawFile("%s: no raw record file: line %d cannot be read"
                                % (path, pos + 1)) from None
    return records


def matching_raw_triples(triples, raw_records):
    """For each triple, the raw records it was corrected from: the first three records at or
    after the previous triple's first + 1 whose header values equal the triple's (the azimuth
    aside, which the correction rewrites)."""

    def same(corrected, raw):
        return (corrected.header2 == raw.header2
                and [v for k, v in enumerate(corrected.header1) if k != 2]
                == [v for k, v in enumerate(raw.header1) if k != 2])

    matched, start = [], 0
    for number, triple in enumerate(triples, start=1):
        for i in range(start, len(raw_records) - 2):
            if all(same(triple.records[k], raw_records[i + k]) for k in range(3)):
                matched.append(raw_records[i:i + 3])
                start = i + 1
                break
        else:
            raise UnreadableRawFile("the records of triple %d are not in the raw record file"
                                    % number)
    return matched


class PlotData:
    """What is drawn: the components of every triple shown, and the raw values beside them."""

    def __init__(self, header, triples, raw=None):
        self.header = header
        self.triples = triples
        self.shown = triples[:MOST_PANELS]
        self.raw = raw  # for each triple, its three raw records, or None

    def raw_east(self, k):
        return self.raw[k][1].first_values

    def raw_north(self, k):
        triple = self.triples[k]
        return self.raw[k][2 if triple.mode == "l" else 0].first_values


def sample_numbers(values):
    return list(range(1, len(values) + 1))


def draw_overview(axes, data):
    from matplotlib.ticker import MaxNLocator

    numbers = list(range(1, len(data.triples) + 1))
    first = lambda values: values[0] if values else math.nan
    axes.plot(numbers, [first(t.east) for t in data.triples], "o-", color="tab:red",
              markersize=3, linewidth=1, label="east, corrected")
    axes.plot(numbers, [first(t.north) for t in data.triples], "o-", color="tab:blue",
              markersize=3, linewidth=1, label="north, corrected")
    if data.raw is not None:
        axes.plot(numbers, [first(data.raw_east(k)) for k in range(len(data.triples))], "x--",
                  color="tab:orange", markersize=4, linewidth=0.8, label="east record, raw")
        axes.plot(numbers, [first(data.raw_north(k)) for k in range(len(data.triples))], "x--",
                  color="tab:cyan", markersize=4, linewidth=0.8, label="north record, raw")
    axes.set_title("first sample of each triple", fontsize=9)
    axes.xaxis.set_major_locator(MaxNLocator(integer=True))
    axes.set_xlabel("triple, in file order", fontsize=8)
    axes.set_ylabel("first sample value", fontsize=8)
    axes.tick_params(labelsize=7)
    axes.grid(True, linewidth=0.3)
    axes.legend(fontsize=7, loc="upper left", bbox_to_anchor=(1.0, 1.0), borderaxespad=0.0)


def draw_triple(axes, data, k):
    triple = data.triples[k]
    axes.plot(sample_numbers(triple.east), triple.east, ".-", color="tab:red", linewidth=1,
              markersize=2)
    axes.plot(sample_numbers(triple.north), triple.north, ".-", color="tab:blue", linewidth=1,
              markersize=2)
    if data.raw is not None:
        axes.plot(sample_numbers(data.raw_east(k)), data.raw_east(k), "--", color="tab:orange",
                  linewidth=0.8)
        axes.plot(sample_numbers(data.raw_north(k)), data.raw_north(k), "--", color="tab:cyan",
                  linewidth=0.8)
    axes.set_title(triple.label(k + 1), fontsize=7, pad=2)
    axes.tick_params(labelsize=6, length=2, pad=1)
    axes.grid(True, linewidth=0.3)


def build_figure(data, title):
    import matplotlib
    matplotlib.use("Agg")
    from matplotlib.figure import Figure

    shown = len(data.shown)
    columns = max(1, min(COLUMNS, shown))
    rows = math.ceil(shown / columns)
    width = max(8.0, 1.7 * columns + 1.5)
    figure = Figure(figsize=(width, 3.0 + 1.45 * rows), layout="constrained")
    grid = figure.add_gridspec(1 + rows, columns, height_ratios=[2.2] + [1.0] * rows)
    draw_overview(figure.add_subplot(grid[0, :]), data)
    first_panel = None
    for k in range(shown):
        axes = figure.add_subplot(grid[1 + k // columns, k % columns], sharex=first_panel,
                                  sharey=first_panel)
        first_panel = first_panel or axes
        draw_triple(axes, data, k)
        if k % columns != 0:
            axes.tick_params(labelleft=False)
        if k + columns < shown:
            axes.tick_params(labelbottom=False)
    note = "%d triples" % len(data.triples)
    if shown < len(data.triples):
        note += "; the first %d drawn, %d left out" % (shown, len(data.triples) - shown)
    figure.suptitle("%s: %s (east red, north blue%s)"
                    % (title, note, "; raw dashed" if data.raw is not None else ""), fontsize=10)
    if shown:
        figure.supxlabel("sample number; above each panel: triple, mode, and the first four "
                         "values of its first record's second header line", fontsize=8)
    return figure


def parse_arguments(argv):
    parser = argparse.ArgumentParser(prog="obr-plot", description=__doc__.split("\n\n")[2])
    parser.add_argument("corrected", metavar="CORRECTED", help="a corrected file written by obr")
    parser.add_argument("-o", dest="output", metavar="FILE", required=True,
                        help="the picture: FILE.png, FILE.svg or FILE.pdf")
    parser.add_argument("--raw", metavar="RAW", help="the raw record file it was made from")
    arguments = parser.parse_args(argv)
    if os.path.splitext(arguments.output)[1].lower() not in (".png", ".svg", ".pdf"):
        parser.error("the picture's name must end in .png, .svg or .pdf: %s" % arguments.output)
    return arguments


def main(argv):
    arguments = parse_arguments(argv)
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        print(MISSING_MATPLOTLIB, file=sys.stderr)
        return 1
    try:
        header, triples = read_corrected_file(arguments.corrected)
        raw = None
        if arguments.raw is not None:
            raw = matching_raw_triples(triples, read_raw_records(arguments.raw))
    except NotCorrectedFile as problem:
        print("obr-plot: %s is not a corrected file: %s" % (arguments.corrected, problem),
              file=sys.stderr)
        return 1
    except UnreadableRawFile as problem:
        print("obr-plot: %s" % problem, file=sys.stderr)
        return 1
    except OSError as problem:
        print("obr-plot: %s" % problem, file=sys.stderr)
        return 1
    figure = build_figure(PlotData(header, triples, raw), os.path.basename(arguments.corrected))
    try:
        figure.savefig(arguments.output, dpi=100)
    except OSError as problem:
        print("obr-plot: %s" % problem, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
