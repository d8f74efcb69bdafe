#!/bin/sh
# The one Wine session the Windows tests run in: `start` before the first test, `end` after the
# last (the CTest fixture `wine_session`).
#
# Wine gives every process it starts the standard error of the Unix process that started it: the
# first program of a session hands it to the Wine server and the system's services, and each test
# program to the runtimes it starts. CTest counts a test as running until every holder of its
# output has let go. A test program that opened the session itself would so run on after its last
# test until the session ended (the end of the whole suite, or its time-out). Here the session is
# opened with nothing of any test's output, and lasts until `end`.
#
#   cmake/wine_session.sh start     (WINEPREFIX as the tests have it)
set -u
case "${1:-}" in
  start)
    # A server that already runs for this prefix is kept (it answers 2).
    wineserver -p </dev/null >/dev/null 2>&1 || [ $? -eq 2 ] || exit 1
    # The session's first program starts the system's services.
    wine wineboot </dev/null >/dev/null 2>&1
    ;;
  end)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start|end" >&2
    exit 2
    ;;
esac
