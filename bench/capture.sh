#!/usr/bin/env bash
# `capture` of a 1 GiB loop device over random data, without and with a map, against
# `dd bs=1M conv=fsync` (the capture syncs its image too) and ddrescue with its
# mapfile (`&& sync`), paired rounds with the page cache dropped before every run so
# that every side reads the backing file's disk. Needs root and a loop device.
source "$(dirname "$0")/lib.sh"
begin capture
[ "$(id -u)" = 0 ] && command -v losetup >/dev/null || skip "needs root and losetup"
dir="$work/capture" out="$scratch/capture"
mkdir -p "$dir" "$out"
[ -f "$dir/backing.img" ] || head -c $((1 << 30)) /dev/urandom >"$dir/backing.img"
loop=$(losetup --find --show "$dir/backing.img") || skip "no loop device free"
trap 'losetup -d "$loop"; echo "load_end $(cut -d" " -f1 /proc/loadavg)" >>"$results/capture.meta"' EXIT
peers=()
command -v ddrescue >/dev/null && peers+=("ddrescue=ddrescue -q $loop $out/dr $out/dr.map && sync")
paired "rm -f $out/* && sync && echo 3 > /proc/sys/vm/drop_caches" \
  "capture=$cli capture $loop $out/img --quiet" \
  "capture_map=$cli capture $loop $out/img --quiet --map $out/img.map" \
  "dd=dd if=$loop of=$out/dd bs=1M conv=fsync status=none" "${peers[@]}"
rm -f "$out"/*
check capture "capture = the device" "$cli capture $loop $out/img --quiet && cmp $out/img $dir/backing.img"
rm -f "$out"/*
check capture_map "capture --map = the device" "$cli capture $loop $out/img --quiet --map $out/img.map && cmp $out/img $dir/backing.img"
rm -rf "$out"
