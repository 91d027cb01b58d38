#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the whole suite, then the core
# suite again (with the fuzz seed corpora) under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core gui
bash scripts/build.sh
ctest --test-dir build -j 4 --output-on-failure
VELLICOR_BUILD_DIR=build-asan bash scripts/build.sh -DVELLICOR_SANITIZE=ON -DVELLICOR_GUI=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j 4 --output-on-failure
