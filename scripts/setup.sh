#!/usr/bin/env bash
# Installs the Debian packages Vellicor needs to build, test and run.
# Idempotent: runs apt-get only when something is missing.
# Usage: scripts/setup.sh [core|gui|bench]...   (core is always included)
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libicu-dev zlib1g-dev liblzma-dev libzstd-dev libbz2-dev libudev-dev
          libglib2.0-dev libgtest-dev libgmock-dev
          libbenchmark-dev ccache clang libclang-rt-14-dev
          dosfstools fdisk mount mtools xorriso genisoimage libarchive-tools python3 xz-utils zstd bzip2 gddrescue
          udftools udfclient exfatprogs exfat-fuse 7zip)
for group in "$@"; do
  case "$group" in
    core) ;;
    gui) packages+=(qt6-base-dev qt6-base-dev-tools libgl-dev libglib2.0-dev shared-mime-info
                    adwaita-icon-theme xvfb xauth imagemagick xdotool) ;;
    bench) packages+=(p7zip-full hyperfine) ;;
    *) echo "setup.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
