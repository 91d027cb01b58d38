#!/usr/bin/env bash
# Builds the Debian package: vellicor_VERSION_ARCH.deb (and its -dbgsym .ddeb)
# in build-release/packages/ from a Release build with Debian's hardening flags
# (dpkg-buildflags), then runs lintian on it, which must report no errors and no
# missing hardening.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core gui package
build="${VELLICOR_BUILD_DIR:-build-release}"
VELLICOR_BUILD_DIR="$build" VELLICOR_BUILD_TYPE=Release bash scripts/build.sh -DVELLICOR_TESTS=OFF -DVELLICOR_DEBIAN_FLAGS=ON
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B packages >/dev/null)
deb=$(ls "$build"/packages/vellicor_*.deb)
echo "$deb"
# Errors fail the script; warnings and notes are shown; so does any hardening tag.
report=$(lintian --fail-on error --display-info --tag-display-limit 0 "$deb") || { echo "$report"; exit 1; }
echo "$report"
if grep -q 'hardening-' <<<"$report"; then
  echo "package.sh: lintian finds binaries without Debian's hardening" >&2
  exit 1
fi
