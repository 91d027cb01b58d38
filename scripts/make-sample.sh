#!/usr/bin/env bash
# Makes a small FAT12 floppy image with folders, long names and a few files.
# Usage: scripts/make-sample.sh OUTPUT.img
set -euo pipefail
# mkfs.fat is in /usr/sbin, outside a normal user's PATH.
export PATH="$PATH:/usr/sbin:/sbin"
out="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rm -f "$out"
mkfs.fat -C -n SAMPLE "$out" 1440 >/dev/null
printf 'Welcome to Vellicor.\n' >"$work/readme.txt"
printf 'Quarterly figures\n%.0s' $(seq 1 200) >"$work/Quarterly report.txt"
head -c 40000 /dev/urandom >"$work/photo.jpg"
export MTOOLS_SKIP_CHECK=1
mmd -i "$out" ::/Documents ::/Documents/Archive
mcopy -i "$out" "$work/readme.txt" ::/README.TXT
mcopy -i "$out" "$work/Quarterly report.txt" ::/Documents/
mcopy -i "$out" "$work/photo.jpg" ::/Documents/Archive/
