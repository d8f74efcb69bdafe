#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds both trees and runs every test suite:
# the Linux tests, the Windows tests under Wine, and the page's unit and browser tests. Fails on
# the first failure.
# ZORVEK_JOBS sets how many compilers and tests run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ZORVEK_JOBS:-$(nproc)}
export ZORVEK_JOBS=$jobs

./scripts/setup.sh

echo "== Formatting"
# Every C++ file of the tree as the project's .clang-format has it.
find . \( -path ./build -o -path ./.git -o -path ./web/node_modules -o -path ./web/dist \) -prune \
  -o -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0 |
  xargs -0 clang-format --dry-run -Werror

./scripts/build.sh linux windows

echo "== Linux tests"
# The window test needs a display; everything else runs without one.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/linux --output-on-failure -j "$jobs"
else
  ctest --test-dir build/linux --output-on-failure -j "$jobs"
fi

echo "== Windows tests (Wine)"
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1 || true
ctest --test-dir build/windows --output-on-failure -j "$jobs"

echo "== Page tests"
(cd web && npm test --silent && npm run e2e --silent)
echo "All tests passed."
