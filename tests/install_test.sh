#!/bin/sh
# Installs into a temporary DESTDIR and runs the installed programs: obr on the example, and
# obr-plot (on the interpreter it was written for) far enough to print its usage.
set -eu
build=$1 examples=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr/local >/dev/null
test -x "$root/usr/local/bin/obr"
test -x "$root/usr/local/bin/obr-plot"
"$root/usr/local/bin/obr-plot" --help >/dev/null
test -f "$root/usr/local/share/man/man1/obr.1"
mkdir "$root/work"
cp -R "$examples/survey/." "$root/work/"
(cd "$root/work" && "$root/usr/local/bin/obr")
cmp "$root/work/corrected/stnab042.raw" "$examples/expected/stnab042.raw"
echo "1 passed, 0 failed"
