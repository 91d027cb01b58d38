#!/usr/bin/env bash
# A CD of a 150 MiB data track and a 10-minute audio track, kept as a cue sheet
# with its bins and as a CHD of chdman's default codecs: times listing each with
# vellicor-cli, extracting the CHD's tracks (the WAVE file and the ISO) against
# chdman extractcd, warm page cache, and prints the medians and ratios.
# Usage: bench/chd.sh [CLI]   (BENCH_SCALE=10 divides the sizes; BENCH_RUNS=5)
set -euo pipefail
cd "$(dirname "$0")"
cli="${1:-$PWD/../build-release/cli/vellicor-cli}"
scale="${BENCH_SCALE:-1}"
runs="${BENCH_RUNS:-5}"
work="work/chd"
mkdir -p "$work"
mib=$((150 / scale))
seconds=$((600 / scale))
set_dir="$work/set-$mib"
if [ ! -f "$set_dir/disc.chd" ]; then
  rm -rf "$set_dir" "$work/tree"
  mkdir -p "$set_dir" "$work/tree"
  # Files of text-like bytes (compressible, as most discs are) in a few folders.
  python3 - "$work/tree" "$mib" <<'PY'
import os, random, sys
root, mib = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(4000)]
for n in range(mib):
    d = os.path.join(root, "folder_%02d" % (n % 10))
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "file_%03d.txt" % n), "wb") as f:
        f.write(b" ".join(rng.choice(words) for _ in range(180000))[: 1 << 20])
PY
  genisoimage -quiet -J -R -o "$set_dir/data.iso" "$work/tree"
  rm -rf "$work/tree"
  # Audio: a second of tones with noise, repeated with a drift so no two are alike.
  python3 - "$set_dir/audio.bin" "$seconds" <<'PY'
import math, random, struct, sys
out, seconds = sys.argv[1], int(sys.argv[2])
rng = random.Random(2)
second = []
for n in range(44100):
    l = int(9000 * math.sin(n * 0.031)) + rng.randint(-200, 200)
    r = int(7000 * math.sin(n * 0.047)) + rng.randint(-200, 200)
    second.append((l, r))
with open(out, "wb") as f:
    for s in range(seconds):
        f.write(b"".join(struct.pack("<hh", max(-32768, min(32767, l + s)), max(-32768, min(32767, r - s)))
                         for l, r in second))
PY
  cat >"$set_dir/disc.cue" <<CUE
FILE "data.iso" BINARY
  TRACK 01 MODE1/2048
    INDEX 01 00:00:00
FILE "audio.bin" BINARY
  TRACK 02 AUDIO
    INDEX 01 00:00:00
CUE
  chdman createcd -f -i "$set_dir/disc.cue" -o "$set_dir/disc.chd" >/dev/null 2>&1
fi
median() {
  "$@" >/dev/null 2>&1 || true
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc
  done | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
out="$work/out"
extract_ours() { rm -rf "$out"; "$cli" x --quiet --view tracks "$set_dir/disc.chd" "$out"; }
extract_chdman() { rm -rf "$out"; mkdir -p "$out"; chdman extractcd -f -i "$set_dir/disc.chd" -o "$out/x.cue" -ob "$out/x.bin"; }
list_cue=$(median "$cli" ls -R "$set_dir/disc.cue")
list_chd=$(median "$cli" ls -R "$set_dir/disc.chd")
x_ours=$(median extract_ours)
x_chdman=$(median extract_chdman)
rm -rf "$out"
echo "disc: ${mib} MiB data track, ${seconds} s audio; CHD $(du -h --apparent-size "$set_dir/disc.chd" | cut -f1)"
echo "vellicor-cli ls -R disc.cue:           ${list_cue}s"
echo "vellicor-cli ls -R disc.chd:           ${list_chd}s  ($(echo "scale=2; $list_chd / $list_cue" | bc)x the cue sheet)"
echo "vellicor-cli x --view tracks disc.chd: ${x_ours}s"
echo "chdman extractcd:                      ${x_chdman}s  (ours at $(echo "scale=2; $x_chdman / $x_ours" | bc)x its speed)"
