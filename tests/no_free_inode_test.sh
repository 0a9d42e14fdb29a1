#!/bin/sh
# On a file system without a free inode, an open that would create a file fails with the open
# failure (30), "No space left on device": the check foretells it for a missing output, a
# missing ship track file and a missing control file, with the run's very status and lines,
# and changes nothing. The file system is a small tmpfs mounted in a mount
# namespace of the test's own, so nothing outside sees it; where that cannot be done (not
# root, no unshare), the test is skipped.
#
#     no_free_inode_test.sh PROGRAM EXAMPLES
set -u
program=$1 examples=$2
if [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null; then
    echo "skipped: a tmpfs cannot be mounted here (needs root and unshare -m)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/fs"
# Inside the namespace: the data sets are made first, then every inode left is taken.
unshare -m --propagation private sh -u -c '
    program=$1 examples=$2 fs=$3
    mount -t tmpfs -o size=4m,nr_inodes=64 tmpfs "$fs" || exit 2
    for case in output ship control; do
        mkdir "$fs/$case" && cp -R "$examples/survey/." "$fs/$case/" &&
            rm -f "$fs/$case/corrected/.keep" "$fs/$case/corrected/stnab042.raw" || exit 2
    done
    # The output is there in the other two cases, so that only the missing input is created
    # (and in none before: the example run of the README leaves one in the source tree).
    cp "$examples/expected/stnab042.raw" "$fs/ship/corrected/" &&
        cp "$examples/expected/stnab042.raw" "$fs/control/corrected/" &&
        rm "$fs/ship/shipcr042.dat" "$fs/control/obr.inp" && mkdir "$fs/fill" || exit 2
    i=0
    while (true >"$fs/fill/$i") 2>/dev/null; do i=$((i + 1)); done
    failed=0
    for case in output ship control; do
        before=$(ls -laR --time-style=full-iso "$fs/$case")
        check_err=$(cd "$fs/$case" && "$program" --check 2>&1 >/dev/null); check=$?
        after_check=$(ls -laR --time-style=full-iso "$fs/$case")
        run_err=$(cd "$fs/$case" && "$program" 2>&1 >/dev/null); run=$?
        if [ "$run" != 30 ] || ! printf "%s\n" "$run_err" | grep -qx "kestro: No space left on device"; then
            echo "$case: the run ends $run, not 30 for want of an inode: $run_err"; failed=1
        fi
        if [ "$check" != "$run" ] || [ "$check_err" != "$run_err" ]; then
            echo "$case: the check ends $check with: $check_err"
            echo "$case: the run ends $run with: $run_err"; failed=1
        fi
        if [ "$before" != "$after_check" ]; then
            echo "$case: the check changed the directory"; failed=1
        fi
    done
    umount "$fs"
    exit $failed
' sh "$program" "$examples" "$work/fs"
status=$?
[ "$status" = 0 ] && echo "the check foretells the open that finds no free inode"
exit $status
