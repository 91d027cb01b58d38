#!/usr/bin/env bash
# Installs the Debian packages Vellicor needs to build, test and run.
# Idempotent: runs apt-get only when something is missing.
# Usage: scripts/setup.sh [core|gui|package|fuzz|bench|screenshots|icons]...   (core is always included)
#   core         build the core and vellicor-cli, and the fixture tools of the tests
#   gui          the desktop program and its tests (Qt 6, MIME database, icon theme, Xvfb)
#   package      the .deb: dpkg-shlibdeps, lintian, the desktop entry and metainfo validators
#   fuzz         clang with libFuzzer      bench   Google Benchmark and the peers of bench/run.sh
#   screenshots  imagemagick               icons   an SVG renderer for scripts/render-icons.sh
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libicu-dev zlib1g-dev liblzma-dev libzstd-dev libbz2-dev libudev-dev
          libssl-dev
          libglib2.0-dev libgtest-dev libgmock-dev ccache clang-format
          dosfstools fdisk mount mtools xorriso genisoimage libarchive-tools python3 python3-pycdlib xz-utils zstd bzip2
          gddrescue udftools udfclient exfatprogs exfat-fuse 7zip libfuse3-dev fuse3
          libflac-dev e2fsprogs ntfs-3g attr qemu-utils ewf-tools android-sdk-libsparse-utils mame-tools bchunk
          sleuthkit bmap-tools libxml2-utils udisks2 polkitd dbus)
for group in "$@"; do
  case "$group" in
    core) ;;
    gui) packages+=(qt6-base-dev qt6-base-dev-tools libgl-dev libglib2.0-dev shared-mime-info
                    qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
                    adwaita-icon-theme xvfb xauth xdotool) ;;
    package) packages+=(dpkg-dev file lintian desktop-file-utils appstream) ;;
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    bench) packages+=(libbenchmark-dev p7zip-full hyperfine parallel time) ;;
    screenshots) packages+=(imagemagick) ;;
    icons) packages+=(librsvg2-bin) ;;
    *) echo "setup.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup.sh: these Debian packages are missing: ${missing[*]}" >&2
      echo "setup.sh: installing them needs root, and sudo is not installed. As root, run:" >&2
      echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
      echo "setup.sh: then run this command again." >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
