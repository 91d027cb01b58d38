#!/usr/bin/env bash
# The peer of the exFAT benchmark: reads an exFAT image through exfat-fuse, read
# only, the way a user without Vellicor would, mount and unmount included.
# Usage: exfat-fuse.sh ls IMAGE | x IMAGE OUT
set -euo pipefail
export PATH="$PATH:/usr/sbin:/sbin"
mode="$1" image="$2"
mnt=$(mktemp -d)
dev=$(losetup -r -f --show "$image")
trap 'umount "$mnt" 2>/dev/null || true; losetup -d "$dev"; rmdir "$mnt"' EXIT
mount.exfat-fuse -o ro "$dev" "$mnt" 2>/dev/null
case "$mode" in
  ls) find "$mnt" -printf '%s %TY-%Tm-%Td %TT %P\n' >/dev/null ;;
  x) mkdir -p "$3" && cp -a "$mnt/." "$3/" ;;
esac
