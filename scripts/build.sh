#!/usr/bin/env bash
# Builds the page and the Linux and/or Windows trees.
#   scripts/build.sh [linux] [windows]      (both when no argument is given)
# ZORVEK_JOBS sets how many compilers run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(linux windows)
jobs=${ZORVEK_JOBS:-$(nproc)}

(cd web && npm run build --silent)

for t in "${targets[@]}"; do
  case "$t" in
    linux)
      cmake -S . -B build/linux -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORVEK_WERROR=ON >/dev/null
      ninja -C build/linux -j "$jobs"
      ;;
    windows)
      cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVEK_WERROR=ON \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
      ninja -C build/windows -j "$jobs"
      ;;
    *) echo "unknown build target: $t" >&2; exit 2 ;;
  esac
done
