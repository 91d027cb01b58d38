#!/usr/bin/env bash
# Times `vellicor-cli write` of a 1 GiB image onto a 1 GiB loop device, read-back
# included, against dd plus cmp of the same sizes (the device's buffers flushed
# between them, so that cmp reads the medium and not what dd left cached); and
# of the same image as .zst against `zstd -dc | dd`. Paired rounds, the page
# cache dropped before every run. The image is a third random bytes, a third
# base64 text and a third zeros, so that it compresses as disk images do.
# Needs root (losetup). Usage: bench/write.sh   (WRITE_ROUNDS=5 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) != 0 ]] || ! command -v losetup >/dev/null; then
  echo "bench/write.sh needs root and losetup" >&2
  exit 1
fi
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLICOR_TESTS=OFF -DVELLICOR_GUI=OFF >/dev/null
cmake --build build-release -j1 --target vellicor-cli >/dev/null
cli="$PWD/build-release/cli/vellicor-cli"
work="${WRITE_WORK:-$PWD/bench/work/write}"
rounds="${WRITE_ROUNDS:-5}"
mkdir -p "$work/times"
third=$(((1 << 30) / 3 / 4096 * 4096))
if [[ ! -f "$work/source.img" ]]; then
  {
    head -c "$third" /dev/urandom
    head -c $((third / 4 * 3)) /dev/urandom | base64 -w 0  # exactly $third characters
    head -c $(((1 << 30) - 2 * third)) /dev/zero
  } >"$work/source.img"
  zstd -q -T1 -3 -f "$work/source.img" -o "$work/source.img.zst"
fi
truncate -s 1G "$work/backing.img"
loop=$(losetup --find --show "$work/backing.img")
trap 'losetup -d "$loop"' EXIT

drop="sync; echo 3 > /proc/sys/vm/drop_caches"
python3 bench/paired.py "$work/times" "$rounds" "$drop" \
  "write=$cli write $work/source.img $loop --yes --quiet" \
  "write_no_verify=$cli write $work/source.img $loop --yes --quiet --no-verify" \
  "dd_cmp=dd if=$work/source.img of=$loop bs=4M conv=fsync status=none && blockdev --flushbufs $loop && cmp $work/source.img $loop" \
  "dd=dd if=$work/source.img of=$loop bs=4M conv=fsync status=none"
python3 bench/paired.py "$work/times" "$rounds" "$drop" \
  "write_zst=$cli write $work/source.img.zst $loop --yes --quiet --no-verify" \
  "zstd_dd=zstd -q -dc $work/source.img.zst | dd of=$loop bs=4M iflag=fullblock conv=fsync status=none"

# A half-empty image (its second half a hole) with its block map: the write
# copies the mapped half only, as bmaptool copy does (neither reads it back here).
if [[ ! -f "$work/half.img.bmap" ]] && command -v bmaptool >/dev/null; then
  head -c $((1 << 29)) /dev/urandom >"$work/half.img"
  truncate -s 1G "$work/half.img"
  bmaptool create "$work/half.img" -o "$work/half.img.bmap" 2>/dev/null
fi
if [[ -f "$work/half.img.bmap" ]]; then
  python3 bench/paired.py "$work/times" "$rounds" "$drop" \
    "write_bmap=$cli write $work/half.img $loop --yes --quiet --no-verify" \
    "bmaptool=bmaptool -q copy $work/half.img $loop"
fi

report() {  # NAME PEER: median seconds and speed ratio (peer time / our time)
  python3 -c "import sys; t,p=float(open(sys.argv[1]).read()),float(open(sys.argv[2]).read()); print('| %s | %.2f s | %s | %.2f s | %.2f |' % (sys.argv[3], t, sys.argv[4], p, p/t))" \
    "$work/times/$1.median" "$work/times/$2.median" "$1" "$2"
}
echo "| task | time | peer | peer time | speed ratio |"
echo "|---|---|---|---|---|"
report write dd_cmp
report write_no_verify dd
report write_zst zstd_dd
[[ -f "$work/times/bmaptool.median" ]] && report write_bmap bmaptool
