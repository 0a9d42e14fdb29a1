#!/usr/bin/env python3
"""An independent model of a whole run, for well-formed data sets: it computes the corrected
file from the control file, the raw record file and the ship track file with Python's IEEE
doubles, the C library's math functions and exact decimal rounding, and compares it byte for
byte with what the program wrote.

    reference_model.py PROGRAM MAKE_DATASET    random data sets of several shapes
    reference_model.py --check DIR EXPECTED    the expected file of an example directory
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile
from decimal import Decimal, ROUND_HALF_EVEN

PI_SINGLE = 3.1415927410125732
MISSING_LIMIT = -98.0


def radians(x):
    return x * PI_SINGLE / 180.0


def integer_field(width, value, min_digits=1):
    digits = str(abs(value)).rjust(min_digits, "0")
    text = ("-" if value < 0 else "") + digits
    return "*" * width if len(text) > width else text.rjust(width)


def real_field(width, decimals, value):
    if math.isnan(value) or math.isinf(value):
        return "*" * width
    rounded = Decimal(value).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_EVEN)
    negative = rounded < 0
    text = "%s" % abs(rounded)
    if text.startswith("0.") and (1 if negative else 0) + len(text) > width:
        text = text[1:]
    text = ("-" if negative else "") + text
    return "*" * width if len(text) > width else text.rjust(width)


def read_lines(path):
    with open(path, "rb") as f:
        data = f.read().decode("latin-1")
    lines = data.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]


def model_output(directory):
    control = read_lines(os.path.join(directory, "obr.inp"))
    first = (control[0] + " " * 6)[:6]
    file_number = int(control[1].split()[0])
    values = control[3].split()
    angle_offset = float(values[0])
    mode_offset = int(values[4])
    number = "%03d" % file_number if 0 <= file_number <= 999 else "***"
    raw_name = first[0:3] + first[4:6] + number + ".raw"
    raw = read_lines(os.path.join(directory, raw_name.strip()))
    ship = read_lines(os.path.join(directory, "shipcr" + number + ".dat"))

    header = (raw[0] + " " * 55)[:55]
    records = []  # (kind, line1[7], line2[8], samples[[5]])
    pos = 1
    while pos + 1 < len(raw) and len(records) < 5000:
        line1 = [int(v) for v in raw[pos].split()[:8]]
        line2 = [int(v) for v in raw[pos + 1].split()[:8]]
        count = line2[4]
        samples = [[float(v) for v in raw[pos + 2 + j].split()[:5]] for j in range(max(count, 0))]
        records.append((line1[0], line1[1:], line2, samples))
        pos += 2 + max(count, 0)
    n = len(records)
    speed, heading, course = [0.0] * (n + 1), [0.0] * (n + 1), [0.0] * (n + 1)
    for r in range(1, n + 1):
        v = ship[r - 1].split()
        speed[r], heading[r], course[r] = float(v[4]), float(v[5]), float(v[6])

    def kind(r):
        return records[r - 1][0]

    def smp1(r, j):
        samples = records[r - 1][3]
        return samples[j - 1][0] if j <= len(samples) else 0.0

    out = [header]
    north = [0.0] * 111
    east = [0.0] * 111

    def write_record(r, role):
        k, line1, line2, samples = records[r - 1]
        fields = [integer_field(2, k), integer_field(2, line1[0])]
        if role == "unchanged":
            head = " ".join(fields) + " " + integer_field(3, line1[1]) + " "
        else:
            head = " ".join(fields) + ("  90 " if role == "east" else "   0 ")
        head += integer_field(2, line1[2]) + " " + integer_field(3, line1[3])
        head += "".join(" " + integer_field(2, v) for v in line1[4:7])
        out.append(head)
        widths = [3, 4, 3, 3, 3, 3, 2, 4]
        out.append(" ".join(integer_field(w, v) for w, v in zip(widths, line2)))
        for j in range(1, line2[4] + 1):
            first_value = {"unchanged": samples[j - 1][0], "east": east[j],
                           "north": north[j]}[role]
            values = [first_value] + samples[j - 1][1:]
            out.append("".join(" " + real_field(7, 3, v) for v in values) + " 0")

    i = 1
    while True:
        # find_next_triple
        found = None
        while i + 2 <= n:
            k = kind(i)
            if k == 2:
                if kind(i + 1) != 0 and kind(i + 2) != 1:
                    i += 1
                    continue
                found = "l"
            elif k == 4:
                if kind(i + 1) != 3 and kind(i + 2) != 5:
                    i += 2
                    continue
                found = "h"
            else:
                i += 1
                continue
            break
        if found is None:
            break
        triple = [i + 1, i, i + 2]
        if not any(v[r] < MISSING_LIMIT for v in (speed, heading, course) for r in triple):
            def mean(f):
                return ((f(i + 1) + f(i)) + f(i + 2)) / 3.0
            mnv = mean(lambda r: speed[r] * math.cos(radians(course[r])))
            mev = mean(lambda r: speed[r] * math.sin(radians(course[r])))
            mhn = mean(lambda r: math.cos(radians(heading[r])) * 1.0)
            mhe = mean(lambda r: math.sin(radians(heading[r])) * 1.0)
            mean_speed = math.sqrt(mev * mev + mnv * mnv)
            mean_course = math.atan2(mev, mnv)
            mean_heading = math.atan2(mhe, mhn)
            if found == "l":
                az_r, tilt_r, along_r, across_r, bias_r = i + 2, i + 1, i + 2, i + 1, i
            else:
                az_r, tilt_r, along_r, across_r, bias_r = i, i + 1 + mode_offset, i, i + 1, i + 2
            beam_azimuth = radians(float(records[az_r - 1][1][1]) + angle_offset)
            tilt = records[tilt_r - 1][1][0] if 1 <= tilt_r <= n else 0
            beam_tilt = radians(float(tilt))
            count = records[i - 1][2][4]
            if count > 0:
                direction = mean_heading + beam_azimuth
                c, s = math.cos(direction), math.sin(direction)
                snt = mean_speed * math.cos(mean_course) * math.cos(beam_tilt)
                set_ = mean_speed * math.sin(mean_course) * math.cos(beam_tilt)
                for j in range(1, count + 1):
                    along, across, bias = smp1(along_r, j), smp1(across_r, j), smp1(bias_r, j)
                    bt = bias * math.sin(beam_tilt)
                    north[j] = along * c - across * s - snt - (bt * c - bt * s - bt)
                    east[j] = across * c + along * s - set_ - (bt * s + bt * c - bt)
            roles = (["unchanged", "east", "north"] if found == "l"
                     else ["north", "east", "unchanged"])
            for r, role in zip((i, i + 1, i + 2), roles):
                write_record(r, role)
        i += 1
    return ("".join(line + "\r\n" for line in out)).encode("latin-1"), raw_name


def compare(directory, produced_path):
    expected, _ = model_output(directory)
    with open(produced_path, "rb") as f:
        produced = f.read()
    if produced != expected:
        a, b = produced.split(b"\r\n"), expected.split(b"\r\n")
        for k, (x, y) in enumerate(zip(a, b)):
            if x != y:
                print("line %d differs:\n  program: %r\n  model:   %r" % (k + 1, x, y))
                break
        else:
            print("lengths differ: %d lines against %d" % (len(a), len(b)))
        return False
    return True


def main():
    if sys.argv[1] == "--check":
        ok = compare(sys.argv[2], sys.argv[3])
        print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
        return 0 if ok else 1
    program, make_dataset = os.path.abspath(sys.argv[1]), sys.argv[2]
    shapes = [  # records, samples, seed, angle offset, mode offset, varied sample counts
        (300, 10, 1, 12.5, 0, False), (200, 5, 2, -370.25, 1, False), (150, 8, 3, 0.0, -1, False),
        (120, 3, 4, 359.999, 2, False), (90, 110, 5, 45.0, -3, False), (40, 1, 6, 1e-7, 7, False),
        (1000, 20, 7, 90.0, 0, False),  # runs of triples formatted on helper threads, in turn
        # Triples whose records differ in their sample counts carry corrected values over from
        # earlier triples, also across the batches handed to the helpers.
        (400, 12, 8, 33.0, 1, True), (3000, 40, 9, -12.5, 0, True)]
    passed = failed = 0
    for records, samples, seed, angle, offset, varied in shapes:
        work = tempfile.mkdtemp(prefix="obr-model-")
        try:
            subprocess.run([sys.executable, make_dataset, work, "--records", str(records),
                            "--samples", str(samples), "--seed", str(seed), "--angle-offset",
                            repr(angle), "--mode-offset", str(offset)]
                           + (["--varied-samples"] if varied else []), check=True)
            # As the CPUs decide, which gives no helpers for sets this small, and with helpers.
            for threads in (None, "3", "8"):
                environment = dict(os.environ)
                environment.pop("OBR_THREADS", None)
                if threads:
                    environment["OBR_THREADS"] = threads
                run = subprocess.run([program], cwd=work, capture_output=True, env=environment)
                _, raw_name = model_output(work)
                ok = (run.returncode == 0 and run.stdout == b"" and run.stderr == b""
                      and compare(work, os.path.join(work, "corrected", raw_name)))
                if not ok:
                    print("data set %r, OBR_THREADS=%s: program ended %d: %s"
                          % ((records, samples, seed, angle, offset, varied), threads,
                             run.returncode,
                             run.stderr))
                passed, failed = passed + ok, failed + (not ok)
        finally:
            shutil.rmtree(work)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
