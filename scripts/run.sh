#!/usr/bin/env bash
# Builds Zorvek for Linux and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh linux
exec build/linux/bin/zorvek "$@"
