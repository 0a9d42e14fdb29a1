#!/usr/bin/env python3
"""Runs with helper threads against the run on the loading thread alone, on a table of spoilt
data sets: truncated raw record files at every kind of position, bad values and unusual lines
among the sample lines, a missing or broken ship track file, and an output that cannot be
written, cut or grown; and the raw record file's chunks, which the helpers load, starting at
every kind of place, after records without samples, and past the 5000th record. For every case
the exit status, standard output (the long report), standard error, the output file (an older,
longer one is in place before each run) and whether the ship track file exists must be the same
with OBR_THREADS=1 and with several helpers, in chunks of the default size and in small ones
(OBR_CHUNK_BYTES); with a reference program given, they must also be those of that program with
OBR_THREADS=1.

    thread_differential_test.py PROGRAM MAKE_DATASET [REFERENCE_PROGRAM]
"""
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

RAW = "stnab042.raw"
SHIP = "shipcr042.dat"
OUTPUT = os.path.join("corrected", RAW)
OLD_OUTPUT = b"an older output file, longer than the header line\r\n" * 80000
# The runs of each case: OBR_THREADS, and OBR_CHUNK_BYTES (None for the default) unless the case
# sets it. The first, on the loading thread alone, is the model of the others.
RUNS = (("1", None), ("2", None), ("3", None), ("8", None), ("4", "4099"), ("8", "16411"))


def line_starts(data):
    starts = [0]
    at = data.find(b"\n")
    while at != -1:
        starts.append(at + 1)
        at = data.find(b"\n", at + 1)
    return starts


class DataSet:
    """The template's raw record file with the positions of its lines and records."""

    def __init__(self, directory):
        with open(os.path.join(directory, RAW), "rb") as f:
            self.raw = f.read()
        self.starts = line_starts(self.raw)
        self.records = []  # line number (0-based) of each record's first header line
        line = 1
        while line + 1 < len(self.starts) - 1:
            self.records.append(line)
            count = int(self.raw[self.starts[line + 1]:self.starts[line + 2]].split()[4])
            line += 2 + max(count, 0)

    def record_bytes(self, record):
        """The lines of a record, as bytes."""
        first = self.records[record]
        end = self.records[record + 1] if record + 1 < len(self.records) else len(self.starts) - 1
        return self.raw[self.starts[first]:self.starts[end]]

    def at_line(self, line, column=0):
        return self.starts[line] + column

    def sample_line(self, record, j):
        return self.records[record] + 1 + j

    def near(self, offset):
        """The first sample line of a record that starts at or after byte `offset`."""
        for record, line in enumerate(self.records):
            if self.starts[line] >= offset:
                return self.sample_line(record, 1)
        return self.sample_line(len(self.records) - 1, 1)


def replace_line(data, starts, line, text):
    return data[:starts[line]] + text + data[starts[line + 1]:]


def raw_cases(d):
    """(name, new raw file bytes) for the spoilt raw record files."""
    raw, starts = d.raw, d.starts
    cases = []
    buffer_edge = d.near(1 << 20)  # the lines near the end of the first read buffer
    places = {"first record": d.sample_line(0, 3), "first buffer's end": buffer_edge - 4,
              "second buffer": d.near(1500000), "last record": d.sample_line(len(d.records) - 1, 5)}
    # Truncated at every kind of position.
    for name, offset in [
            ("inside the file header", 20), ("after the file header", d.at_line(1)),
            ("inside header line 1", d.at_line(d.records[7], 9)),
            ("after header line 1", d.at_line(d.records[7] + 1)),
            ("inside header line 2", d.at_line(d.records[7] + 1, 12)),
            ("inside a sample line", d.at_line(d.sample_line(7, 4), 17)),
            ("between CR and LF", d.at_line(d.sample_line(7, 5) + 1) - 1),
            ("after a sample line", d.at_line(d.sample_line(7, 5))),
            ("at the first buffer's end", 1 << 20),
            ("inside a line across the buffers", d.at_line(buffer_edge, 21)),
            ("inside the second buffer", d.at_line(d.near(1500000) + 7, 30)),
            ("inside the last line", len(raw) - 5), ("before the last CR", len(raw) - 2)]:
        cases.append(("truncated " + name, raw[:offset]))
    # Values and lines the sample conversion must not take as lines in columns.
    for where, line in places.items():
        for what, text in [
                ("a syntax error", b"   12.3x   1.000   2.000   3.000   4.000\r\n"),
                ("a value out of range", b"  1E999    1.000   2.000   3.000   4.000\r\n"),
                ("a negative zero", b"  -0.000   1.000  -0.000   3.000   4.000\r\n"),
                ("a line of four values", b"   1.000   2.000   3.000   4.000\r\n"),
                ("a sixth value", b"   1.000   2.000   3.000   4.000   5.000   6.000\r\n"),
                ("tabs between the values", b"1.5\t2.5\t3.5\t4.5\t5.5\r\n"),
                ("values not in their columns", b" 1.25 2.5 3.75 4 5\r\n"),
                ("the end-of-file line", b"\x1a\r\n"),
                ("a line feed alone", b"   1.000   2.000   3.000   4.000   5.000\n"),
                ("a digit in the blank", b"9  1.000   2.000   3.000   4.000   5.000\r\n")]:
            cases.append((what + " in the " + where, replace_line(raw, starts, line, text)))
    header2 = d.records[9] + 1
    fields = raw[starts[header2]:starts[header2 + 1]].split()
    for count in (b"111", b"-2", b"0", b"109"):
        line = b" ".join(fields[:4] + [count] + fields[5:]) + b"\r\n"
        cases.append(("sample count " + count.decode(), replace_line(raw, starts, header2, line)))
    cases.append(("line feeds only", raw.replace(b"\r\n", b"\n")))
    cases.append(("no last line feed", raw[:-2]))
    return cases


def with_count(record, count):
    """A record's header lines with another sample count, and no sample lines."""
    lines = record.split(b"\r\n")
    fields = lines[1].split()
    return lines[0] + b"\r\n" + b" ".join(fields[:4] + [count] + fields[5:]) + b"\r\n"


def chunk_cases(d, ship):
    """(name, case) for chunks of the raw record file that start at every kind of place: the
    chunk size is the place, so that the second chunk starts there (and later ones at its
    multiples)."""
    raw, records = d.raw, d.records
    r = 7
    first, second, sample = records[r], records[r] + 1, d.sample_line(r, 3)
    cases = []
    for name, offset in [
            ("at a record's start", d.at_line(first)),
            ("one byte into a record", d.at_line(first) + 1),
            ("inside header line 1", d.at_line(first, 9)),
            ("between the header lines", d.at_line(second)),
            ("inside header line 2", d.at_line(second, 13)),
            ("at header line 2's CR", d.at_line(second + 1) - 2),
            ("between CR and LF", d.at_line(second + 1) - 1),
            ("inside a sample line", d.at_line(sample, 21)),
            ("at a sample line's start", d.at_line(sample)),
            ("at a record's last line feed", d.at_line(records[r + 1]) - 1)]:
        cases.append(("chunks starting " + name, {"chunk": str(offset)}))
    # Records without samples, alone and several in a row, where a chunk's first record would be
    # found after a sample line.
    empty = b"".join(d.record_bytes(k) if not 20 <= k <= 24 else
                     with_count(d.record_bytes(k), b"0" if k % 2 else b"-1")
                     for k in range(len(records)))
    empty = raw[:d.starts[1]] + empty
    starts = line_starts(empty)
    for name, line in [("after a record without samples", records[20] + 2),
                       ("after records without samples in a row", records[20] + 6)]:
        cases.append(("chunks starting " + name, {"raw": empty, "chunk": str(starts[line])}))
    # Exactly 5000 records, then more lines: records, an unusual line and the end-of-file line,
    # none of which is read.
    many = [d.record_bytes(k % len(records)) for k in range(5000)]
    more = b"".join(d.record_bytes(k) for k in range(3)) + b"   1.5 2.5\r\n\x1a\r\n"
    ship_lines = ship.splitlines(keepends=True)
    cases.append(("5000 records and more lines",
                  {"raw": raw[:d.starts[1]] + b"".join(many) + more,
                   "ship": b"".join(ship_lines[k % len(ship_lines)] for k in range(5000))}))
    return cases


def run(program, directory, threads, chunk, setup):
    environment = dict(os.environ)
    environment["OBR_THREADS"] = threads
    environment.pop("OBR_CHUNK_BYTES", None)
    if chunk:
        environment["OBR_CHUNK_BYTES"] = chunk
    # The leak check of the address sanitizer cannot run under strace.
    environment["ASAN_OPTIONS"] = "detect_leaks=0"
    command = [program, "--report=long"]
    if setup.get("strace"):
        syscall, inject, path = setup["strace"]
        command = ["strace", "-f", "-qq", "-o", "/dev/null", "-P", os.path.join(directory, path),
                   "-e", "trace=" + syscall, "-e", "inject=" + inject] + command

    def limits():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        if "file_size" in setup:
            resource.setrlimit(resource.RLIMIT_FSIZE, (setup["file_size"], setup["file_size"]))

    done = subprocess.run(command, cwd=directory, capture_output=True, env=environment,
                          preexec_fn=limits, timeout=300)
    output_path = os.path.join(directory, OUTPUT)
    output = None
    if os.path.isfile(output_path):
        with open(output_path, "rb") as f:
            output = f.read()
    error = done.stderr.replace(directory.encode(), b"DIR")
    if setup.get("any_line"):
        # Where a failed read is injected differs between the threads' reads: the failure is
        # the same, at a line that differs.
        error = re.sub(rb"\((unit 1, line|record) \d+\)", rb"(\1 N)", error)
    return (done.returncode, done.stdout.replace(directory.encode(), b"DIR"), error,
            output, os.path.exists(os.path.join(directory, SHIP)))


def describe(result):
    status, out, err, output, ship = result
    return "status %d, stdout %r, stderr %r, output %s, ship file %s" % (
        status, out[:200], err[-400:],
        "none" if output is None else "%d bytes" % len(output), "there" if ship else "missing")


def main():
    program, make_dataset = os.path.abspath(sys.argv[1]), sys.argv[2]
    reference = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    strace = shutil.which("strace") is not None
    work = tempfile.mkdtemp(prefix="obr-differential-")
    try:
        template = os.path.join(work, "template")
        subprocess.run([sys.executable, make_dataset, template, "--records", "800",
                        "--samples", "110", "--seed", "21", "--varied-samples"], check=True)
        d = DataSet(template)
        with open(os.path.join(template, SHIP), "rb") as f:
            ship = f.read()

        cases = [(name, {"raw": data}) for name, data in raw_cases(d)]
        cases += chunk_cases(d, ship)
        cases += [("as generated", {}),
                  ("no ship track file", {"ship": None}),
                  ("a short ship track file", {"ship": ship[:len(ship) // 2]}),
                  ("a bad ship value", {"ship": ship.replace(b"2026", b"20x6", 1)}),
                  ("no corrected directory", {"no_output_directory": True}),
                  ("an output that is a directory", {"output_directory": True})]
        for size in (30, 57, 1 << 20, 3000007):
            cases.append(("output limited to %d bytes" % size, {"file_size": size}))
        if strace:
            cases += [("a refused cut",
                       {"strace": ("ftruncate", "ftruncate:error=EIO:when=1", OUTPUT)}),
                      ("a refused first write",
                       {"strace": ("writev", "writev:error=ENOSPC:when=1", OUTPUT)}),
                      ("a refused write", {"strace": ("writev", "writev:error=ENOSPC:when=3", OUTPUT)}),
                      # The loading thread reads with read, the helpers their chunks with
                      # pread64: each thread's second read of the file fails (the loading
                      # thread's second is the one after the chunks it took, if the helpers
                      # read no second chunk).
                      ("a read error in the raw record file",
                       {"strace": ("read,pread64", "read,pread64:error=EIO:when=2", RAW),
                        "any_line": True}),
                      ("a read error in the ship track file",
                       {"strace": ("read", "read:error=EIO:when=1", SHIP)}),
                      # Failures of the ship track file while the cut may still be under way:
                      # the refused cut or header line is the failure reported.
                      ("a refused cut and a short ship track file",
                       {"strace": ("ftruncate", "ftruncate:error=EIO:when=1", OUTPUT),
                        "ship": ship[:100]}),
                      ("a slow cut", {"strace": ("ftruncate", "ftruncate:delay_exit=300000",
                                                  OUTPUT)}),
                      ("a slow cut and a short ship track file",
                       {"strace": ("ftruncate", "ftruncate:delay_exit=300000", OUTPUT),
                        "ship": ship[:100]}),
                      ("a refused header line and a bad ship value",
                       {"strace": ("writev", "writev:error=ENOSPC:when=1", OUTPUT),
                        "ship": ship.replace(b"2026", b"20x6", 1)})]
        else:
            print("strace is not installed: the injected failures are left out")

        failed = 0
        for name, case in cases:
            results = []
            # A case's own chunk size stands for every run's, which makes some runs one.
            runs = list(dict.fromkeys((program, t, case.get("chunk", c)) for t, c in RUNS))
            runs += [(reference, "1", case.get("chunk"))] if reference else []
            for index, (prog, threads, chunk) in enumerate(runs):
                directory = os.path.join(work, "case-%d" % index)
                shutil.copytree(template, directory)
                if "raw" in case:
                    with open(os.path.join(directory, RAW), "wb") as f:
                        f.write(case["raw"])
                if "ship" in case:
                    os.remove(os.path.join(directory, SHIP))
                    if case["ship"] is not None:
                        with open(os.path.join(directory, SHIP), "wb") as f:
                            f.write(case["ship"])
                output_path = os.path.join(directory, OUTPUT)
                if case.get("no_output_directory"):
                    shutil.rmtree(os.path.join(directory, "corrected"))
                elif case.get("output_directory"):
                    os.mkdir(output_path)
                else:
                    with open(output_path, "wb") as f:
                        f.write(OLD_OUTPUT)
                results.append(run(prog, directory, threads, chunk, case))
                shutil.rmtree(directory)
            if os.environ.get("VERBOSE"):
                print("%s: %s" % (name, describe(results[0])))
            for (prog, threads, chunk), result in zip(runs[1:], results[1:]):
                if result != results[0]:
                    failed += 1
                    print("%s: %s with OBR_THREADS=%s, OBR_CHUNK_BYTES=%s differs from "
                          "OBR_THREADS=1:\n  %s\n  %s"
                          % (name, os.path.basename(prog), threads,
                             chunk, describe(result), describe(results[0])))
        print("%d cases, %d differences" % (len(cases), failed))
        return 1 if failed else 0
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
