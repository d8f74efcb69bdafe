#!/usr/bin/env bash
# Installs everything Zorvek needs on a fresh Debian 12 machine: the C++ toolchains for the
# Linux and Windows builds, the libraries, Wine for the Windows tests, Xvfb and Chromium for the
# window and page tests, and the page's npm packages from the lock file. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

# The one list of system packages the project builds and tests with.
PACKAGES=(
  # toolchain and test frameworks
  build-essential g++ cmake ninja-build pkg-config git ca-certificates
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the formatting check of the C++ files
  clang-format
  # the Windows build and its test runner
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 wine
  # libraries
  libfmt-dev nlohmann-json3-dev libsodium-dev libcurl4-openssl-dev zlib1g-dev
  libbrotli-dev brotli libcpp-httplib-dev libhowardhinnant-date-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # the zone rules schedules are planned in, and the zones their tests name
  tzdata
  # window and page tests, pictures of rendered output
  xvfb xauth chromium imagemagick librsvg2-bin curl procps
  # the page's emoji (theme toggle, icons) and its monospace face (Fira Code) in the window
  fonts-noto-color-emoji fonts-firacode
)
# The page build needs Node.js with npm. A machine that already has both (for example from
# NodeSource, whose nodejs package conflicts with Debian's npm) keeps its own.
command -v npm >/dev/null 2>&1 || PACKAGES+=(nodejs npm)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages of the page (and of any other folder under web/ with its own lock file).
for lock in web/package-lock.json web/*/package-lock.json; do
  [ -f "$lock" ] || continue
  dir=$(dirname "$lock")
  (cd "$dir" && { [ -d node_modules ] && npm ls >/dev/null 2>&1 || npm ci --no-audit --no-fund; })
done
