#!/usr/bin/env python3
"""The include views refuse a header included against the order of the libraries. A translation
unit that includes one header is compiled by the build's own command for a source of a library
(or test) below the header's library, where it must fail for that header alone, and by the
command for a source of one that links it, where it must compile: so a refusal comes from the
view, not from the header or the flags.

    include_views_test.py COMPILE_COMMANDS SOURCE_DIR
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

from checks import Checks

# (a source whose compile command is used, the header included, whether it may include it)
CASES = [
    # The store is below the run.
    ("src/store/store_memory.cpp", "driver/run.h", False),
    ("src/driver/run.cpp", "driver/run.h", True),
    # The channels are below the store, which the readers use.
    ("src/textio/channels/channel.cpp", "store/record_store.h", False),
    ("src/input/raw_record_file.cpp", "store/record_store.h", True),
    # The plain reads and writes are below the end of a run, which the channels use.
    ("src/plain_io/read_all.cpp", "run_end/diagnostics.h", False),
    ("src/textio/channels/channel.cpp", "run_end/diagnostics.h", True),
    # The batch is below the command line, which turns its options into the batch's plan.
    ("src/batch/cruise.cpp", "cli/options.h", False),
    ("src/cli/command_line.cpp", "cli/options.h", True),
    # The correction does not see the readers, nor its test the writer above it.
    ("src/correction/ship_motion.cpp", "input/ship_track_file.h", False),
    ("tests/correction_test.cpp", "output/corrected_file.h", False),
    ("tests/thread_count_test.cpp", "output/corrected_file.h", True),
]


def probe_command(entry, probe):
    """The entry's command with its source replaced by the probe, checked for syntax only."""
    words = shlex.split(entry["command"])
    command = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-c"):
            skip = True
        else:
            command.append(word)
    return command + ["-fsyntax-only", probe]


def main():
    compile_commands, source_dir = sys.argv[1], os.path.realpath(sys.argv[2])
    with open(compile_commands) as f:
        entries = {os.path.realpath(e["file"]): e for e in json.load(f)}
    checks = Checks()
    with tempfile.TemporaryDirectory() as scratch:
        for number, (source, header, allowed) in enumerate(CASES):
            case = "%s including %s" % (source, header)
            entry = entries.get(os.path.join(source_dir, source))
            if entry is None:
                checks.expect(False, "%s: no compile command" % source)
                continue
            probe = os.path.join(scratch, "probe%d.cpp" % number)
            with open(probe, "w") as f:
                f.write('#include "%s"\n' % header)
            result = subprocess.run(probe_command(entry, probe), cwd=entry["directory"],
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True)
            if allowed:
                checks.expect(result.returncode == 0,
                              "%s does not compile:\n%s" % (case, result.stderr))
            else:
                # The one error is the header not found at the probe's include.
                not_found = "probe%d.cpp:1:" % number in result.stderr and header in result.stderr
                checks.expect(result.returncode != 0 and not_found and
                              result.stderr.count("error:") == 1,
                              "%s is not refused for the header:\n%s" % (case, result.stderr))
    return checks.end()


if __name__ == "__main__":
    sys.exit(main())
