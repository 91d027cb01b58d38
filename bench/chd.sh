#!/usr/bin/env bash
# A CD of a 150 MiB data track and a 10-minute audio track, kept as a cue sheet with
# its bins and as a CHD of chdman's default codecs: listing the CHD against listing
# the cue sheet, and extracting the CHD's tracks (the ISO and the WAVE file) against
# `chdman extractcd`, warm page cache, paired.
source "$(dirname "$0")/lib.sh"
begin chd
command -v chdman >/dev/null || skip "chdman (mame-tools) is missing"
mib=$((150 / scale))
seconds=$((600 / scale))
set_dir="$work/chd/set-$mib"
mkdir -p "$work/chd"
tmp_tree="$scratch/chd-tree"
if [ ! -f "$set_dir/disc.chd" ]; then
  rm -rf "$set_dir" "$tmp_tree"
  mkdir -p "$set_dir" "$tmp_tree"
  # Files of text-like bytes (compressible, as most discs are) in a few folders.
  python3 - "$tmp_tree" "$mib" <<'PY'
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
  genisoimage -quiet -J -R -o "$set_dir/data.iso" "$tmp_tree"
  rm -rf "$tmp_tree"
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
out="$scratch/chd"
paired true \
  "ls_cue=$cli ls -R $set_dir/disc.cue" \
  "ls_chd=$cli ls -R $set_dir/disc.chd"
paired "$(fresh "$out") && mkdir -p $out" \
  "x=$cli x --quiet --view tracks $set_dir/disc.chd $out/x" \
  "chdman=chdman extractcd -f -i $set_dir/disc.chd -o $out/x.cue -ob $out/x.bin"
check list "CHD listing = the cue sheet's" "cmp <($cli ls -R $set_dir/disc.cue) <($cli ls -R $set_dir/disc.chd)"
rm -rf "$out"
check x_data "x of the CHD: its data track = the ISO" \
  "$cli x --quiet --view tracks $set_dir/disc.chd $out && cmp '$out/Track 01.iso' $set_dir/data.iso"
rm -rf "$out"
