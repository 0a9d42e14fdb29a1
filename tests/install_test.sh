#!/bin/sh
# Installs into a temporary DESTDIR and runs the installed program on the example.
set -eu
build=$1 examples=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr/local >/dev/null
test -x "$root/usr/local/bin/obr"
test -f "$root/usr/local/share/man/man1/obr.1"
mkdir "$root/work"
cp -R "$examples/survey/." "$root/work/"
(cd "$root/work" && "$root/usr/local/bin/obr")
cmp "$root/work/corrected/stnab042.raw" "$examples/expected/stnab042.raw"
echo "1 passed, 0 failed"
