#!/usr/bin/env bash
# Builds the Debian package: vellicor_VERSION_ARCH.deb (and its -dbgsym .ddeb)
# in build/packages/, then runs lintian on it, which must report no errors.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core gui package
bash scripts/build.sh
build="${VELLICOR_BUILD_DIR:-build}"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B packages >/dev/null)
deb=$(ls "$build"/packages/vellicor_*.deb)
echo "$deb"
# Errors fail the script; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
