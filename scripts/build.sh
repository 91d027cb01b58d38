#!/usr/bin/env bash
# Configures and builds Vellicor into build/ (or $VELLICOR_BUILD_DIR) with two jobs.
# Extra arguments go to cmake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VELLICOR_BUILD_DIR:-build}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELLICOR_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" -j 2
