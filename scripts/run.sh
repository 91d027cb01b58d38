#!/usr/bin/env bash
# Sets everything up, builds, and shows a sample image.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core
bash scripts/build.sh
mkdir -p build/sample
bash scripts/make-sample.sh build/sample/sample.img
build/cli/vellicor-cli info build/sample/sample.img
