#!/bin/sh
# Renders the manual page with every groff warning enabled; any warning fails the test.
set -u
if ! command -v groff >/dev/null 2>&1; then
  echo "groff is not installed (Debian package groff-base): skipped"
  exit 77
fi
warnings=$(groff -man -ww -z "$1" 2>&1)
status=$?
if [ $status -ne 0 ] || [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
