#!/usr/bin/env bash
# Times `vellicor-cli capture` of a 1 GiB loop device, without and with a map,
# against `dd bs=1M conv=fsync` (the capture syncs its image at the end too)
# and, for the capture with a map, ddrescue with its mapfile, in paired rounds
# with the page cache dropped before every run (every side then reads from the
# backing file's disk). The capture reads unbuffered (O_DIRECT) in 1 MiB
# requests, four in flight. `write` runs without its read-back against dd
# (bench/write.sh times the read-back and .bmap writes).
# Needs root (losetup). Usage: bench/capture.sh   (CAPTURE_ROUNDS=5 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ $(id -u) != 0 ]] || ! command -v losetup >/dev/null; then
  echo "bench/capture.sh needs root and losetup" >&2
  exit 1
fi
VELLICOR_BUILD_DIR=build-release VELLICOR_BUILD_TYPE=Release \
  bash scripts/build.sh -DVELLICOR_TESTS=OFF -DVELLICOR_GUI=OFF
cli="$PWD/build-release/cli/vellicor-cli"
work="${CAPTURE_WORK:-$PWD/bench/work/capture}"
rounds="${CAPTURE_ROUNDS:-5}"
mkdir -p "$work/times"
[[ -f "$work/backing.img" ]] || head -c $((1 << 30)) /dev/urandom >"$work/backing.img"
cp "$work/backing.img" "$work/source.img"
loop=$(losetup --find --show "$work/backing.img")
trap 'losetup -d "$loop"' EXIT

drop="sync; echo 3 > /proc/sys/vm/drop_caches; rm -f $work/out.img $work/out.img.map $work/out.dd $work/out.dr $work/out.dr.map"
peers=()
command -v ddrescue >/dev/null && peers+=("ddrescue=ddrescue -q $loop $work/out.dr $work/out.dr.map && sync")
python3 bench/paired.py "$work/times" "$rounds" "$drop" \
  "capture=$cli capture $loop $work/out.img --quiet" \
  "capture_map=$cli capture $loop $work/out.img --quiet --map $work/out.img.map" \
  "dd_read=dd if=$loop of=$work/out.dd bs=1M conv=fsync status=none" "${peers[@]}"
python3 bench/paired.py "$work/times" "$rounds" "sync; echo 3 > /proc/sys/vm/drop_caches" \
  "write=$cli write $work/source.img $loop --yes --quiet --no-verify" \
  "dd_write=dd if=$work/source.img of=$loop bs=1M conv=fsync status=none"

report() {  # NAME PEER: median seconds, MiB/s and speed ratio against the peer
  local t p
  t=$(cat "$work/times/$1.median")
  p=$(cat "$work/times/$2.median")
  python3 -c "import sys; t,p=float(sys.argv[1]),float(sys.argv[2]); print('| %s | %.2f s (%.0f MiB/s) | %.2f s (%.0f MiB/s) | %.2f |' % (sys.argv[3], t, 1024/t, p, 1024/p, p/t))" "$t" "$p" "$1"
}
echo "| task | time | peer | speed ratio |"
echo "|---|---|---|---|"
report capture dd_read
report capture_map dd_read
[[ -f "$work/times/ddrescue.median" ]] && report capture_map ddrescue
report write dd_write
