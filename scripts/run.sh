#!/usr/bin/env bash
# Installs the dependencies, builds and installs the program, then starts it through its
# launcher. Arguments are passed on to the program ("-D1" or "-D2" for a verbose log).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=${ORVIX_JOBS:-$(nproc)}  # ORVIX_JOBS: fewer parallel jobs on a shared machine
prefix=/usr/local/Orvix_Capture
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DORVIX_BUILD_TESTS=OFF -DORVIX_BUILD_BENCHMARKS=OFF
cmake --build build-release -j "$jobs"
$SUDO cmake --install build-release

exec "$prefix/bin/Orvix-Capture" "$@"
