#!/bin/sh
# Installs into a temporary DESTDIR and runs the installed programs: obr on the example, and
# obr-plot (on the interpreter it was written for) far enough to print its usage; with "plot",
# also draws the example with the installed obr beside it, skipped (status 77) where that
# interpreter has no matplotlib.
set -eu
build=$1 examples=$2 part=${3:-}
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
if [ "$part" = plot ]; then
  interpreter=$(head -1 "$root/usr/local/bin/obr-plot" | cut -c3-)
  if ! "$interpreter" -c "import matplotlib" 2>/dev/null; then
    echo "skipped: $interpreter has no matplotlib (Debian: apt-get install python3-matplotlib)"
    exit 77
  fi
  (cd "$root" && env -u OBR PATH=/usr/bin:/bin MPLCONFIGDIR="$root/mpl" \
     "$root/usr/local/bin/obr-plot" work -o look.png)
  test -s "$root/look.png"
fi
echo "1 passed, 0 failed"
