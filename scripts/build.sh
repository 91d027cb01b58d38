#!/usr/bin/env bash
# Configures and builds Vellicor into build/ (or $VELLICOR_BUILD_DIR), one job per core
# (VELLICOR_JOBS to choose).
# Extra arguments go to cmake's configure step, those after --target name what to
# build (everything without).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VELLICOR_BUILD_DIR:-build}"
configure=() targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = --target ]; then
    shift
    targets=("$@")
    break
  fi
  configure+=("$1")
  shift
done
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${VELLICOR_BUILD_TYPE:-RelWithDebInfo}" "${configure[@]}" >/dev/null
cmake --build "$build" -j "${VELLICOR_JOBS:-$(nproc)}" ${targets[@]+--target "${targets[@]}"}
