#!/usr/bin/env bash
# `write` of a 1 GiB image onto a 1 GiB loop device: without its read-back against
# `dd bs=1M conv=fsync`, with it against dd and cmp (the device's buffers flushed
# between them, so that cmp reads the medium); of the image as .zst against `zstd -dc
# | dd`; of a half-empty image with its .bmap against `bmaptool copy`. Paired rounds,
# the page cache dropped before every run. The image is a third random bytes, a
# third base64 text and a third zeros, as disk images compress. Needs root.
source "$(dirname "$0")/lib.sh"
begin write
[ "$(id -u)" = 0 ] && command -v losetup >/dev/null || skip "needs root and losetup"
dir="$work/write"
mkdir -p "$dir"
third=$(((1 << 30) / 3 / 4096 * 4096))
if [ ! -f "$dir/source.img.zst" ]; then
  {
    head -c "$third" /dev/urandom
    head -c $((third / 4 * 3)) /dev/urandom | base64 -w 0  # exactly $third characters
    head -c $(((1 << 30) - 2 * third)) /dev/zero
  } >"$dir/source.img"
  zstd -q -T1 -3 -f "$dir/source.img" -o "$dir/source.img.zst"
fi
# A half-empty image (its second half a hole) with its block map: copied as
# bmaptool copy does, the mapped half only.
if [ ! -f "$dir/half.img.bmap" ] && command -v bmaptool >/dev/null; then
  head -c $((1 << 29)) /dev/urandom >"$dir/half.img"
  truncate -s 1G "$dir/half.img"
  bmaptool create "$dir/half.img" -o "$dir/half.img.bmap" 2>/dev/null
fi
truncate -s 1G "$dir/backing.img"
loop=$(losetup --find --show "$dir/backing.img") || skip "no loop device free"
trap 'losetup -d "$loop"; echo "load_end $(cut -d" " -f1 /proc/loadavg)" >>"$results/write.meta"' EXIT
drop="sync && echo 3 > /proc/sys/vm/drop_caches"
src="$dir/source.img"
paired "$drop" \
  "write=$cli write $src $loop --yes --quiet" \
  "no_verify=$cli write $src $loop --yes --quiet --no-verify" \
  "dd=dd if=$src of=$loop bs=1M conv=fsync status=none" \
  "dd_cmp=dd if=$src of=$loop bs=1M conv=fsync status=none && blockdev --flushbufs $loop && cmp $src $loop"
paired "$drop" \
  "zst=$cli write $src.zst $loop --yes --quiet --no-verify" \
  "zstd_dd=zstd -q -dc $src.zst | dd of=$loop bs=1M iflag=fullblock conv=fsync status=none"
if [ -f "$dir/half.img.bmap" ]; then
  paired "$drop" \
    "bmap=$cli write $dir/half.img $loop --yes --quiet --no-verify" \
    "bmaptool=bmaptool -q copy $dir/half.img $loop"
fi
head -c 1M /dev/zero | dd of="$loop" bs=1M conv=notrunc,fsync status=none
check no_verify "write --no-verify: the device = the image" \
  "$cli write $src $loop --yes --quiet --no-verify && blockdev --flushbufs $loop && cmp $src $loop"
head -c 1M /dev/zero | dd of="$loop" bs=1M conv=notrunc,fsync status=none
check zst "write of the .zst: the device = the image" \
  "$cli write $src.zst $loop --yes --quiet --no-verify && blockdev --flushbufs $loop && cmp $src $loop"
