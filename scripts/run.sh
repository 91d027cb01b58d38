#!/usr/bin/env bash
# Sets everything up, builds the two programs (the test suites are scripts/test.sh's),
# makes a sample FAT floppy image and opens it in the desktop program. Needs a
# display (X11 or Wayland).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core gui
bash scripts/build.sh --target vellicor vellicor-cli
mkdir -p build/sample
bash scripts/make-sample.sh build/sample/sample.img
build/cli/vellicor-cli info build/sample/sample.img
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so vellicor cannot start." >&2
  echo "run.sh: the sample image is build/sample/sample.img; try: xvfb-run -a build/gui/vellicor build/sample/sample.img" >&2
  exit 1
fi
exec build/gui/vellicor build/sample/sample.img
