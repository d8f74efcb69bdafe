#!/usr/bin/env bash
# Builds Zorvek for Linux and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh linux
if [ -x build/linux/bin/zorvek ]; then
  exec build/linux/bin/zorvek "$@"
fi
# Until the window lands, the program to try is the noun probe.
exec build/linux/bin/nounprobe "${@:-hello}"
