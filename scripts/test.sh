#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core
bash scripts/build.sh
ctest --test-dir build -j 2 --output-on-failure
