#!/bin/bash
# Runs one Windows test program under Wine for CTest, inside the session of the fixture
# `wine_session`:
#
#   cmake/wine_test.sh <program.exe> [arguments...]
#
# Wine on a loaded machine now and then loses a program it starts before any of the program's
# code runs: it ends at once and has written nothing (the program's own starts of processes meet
# the same and start them again, platform/win32/process.cpp). A test program writes its first
# line as soon as it runs, so one that ended with a failure before a word of output is started
# again, twice at most, saying so. Any other end is the program's own.
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for try in 1 2 3; do
  wine "$@" 2>&1 | tee "$out"
  code=${PIPESTATUS[0]}
  if [ "$code" -eq 0 ] || [ -s "$out" ] || [ "$try" -eq 3 ]; then exit "$code"; fi
  echo "[wine_test] $1 ended with code $code before it wrote a word; starting it again"
done
