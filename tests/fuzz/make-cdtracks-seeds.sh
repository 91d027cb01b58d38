#!/usr/bin/env bash
# Writes the seeds of the CD track parsers' fuzz corpus (corpus/cdtracks/): a cue
# sheet, a CloneCD descriptor with a small image, a small CHD file of chdman (its
# default codecs) and an NRG file of two sessions, each behind the byte that picks
# its parser.
# Needs genisoimage, python3 and chdman.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/corpus/cdtracks"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/src"
echo hello > "$work/src/a.txt"
genisoimage -quiet -o "$work/d.iso" "$work/src"
python3 "$here/../fixtures/make-cd-set.py" single "$work/d.iso" "$work/set" 20
python3 "$here/../fixtures/make-cd-set.py" clonecd "$work/d.iso" "$work/ccd" 20
{ printf '\0'; cat "$work/set/disc.cue"; } > "$out/cue-data-and-audio"
{ printf '\0'; printf 'FILE "a.bin" MOTOROLA\nREM SESSION 01\nTRACK 01 AUDIO\n PREGAP 00:02:00\n INDEX 00 00:00:00\n INDEX 01 00:00:10\nTRACK 02 MODE2/2336\n INDEX 01 00:00:20\n POSTGAP 00:01:00\nREM SESSION 02\nFILE "b.bin" BINARY\nTRACK 03 MODE1/2048\n INDEX 01 00:00:00\n'; } > "$out/cue-sessions-and-modes"
{ printf '\1'; cat "$work/ccd/disc.ccd"; printf '\0'; head -c 100000 "$work/ccd/disc.img"; } > "$out/clonecd"
for codecs in default; do
  opt=(); [ "$codecs" = default ] || opt=(-c "$codecs")
  chdman createcd -f "${opt[@]}" -i "$work/set/disc.cue" -o "$work/$codecs.chd" >/dev/null 2>&1
  { printf '\2'; cat "$work/$codecs.chd"; } > "$out/chd-$codecs"
done
head -c $((40 * 2048)) "$work/d.iso" > "$work/short.iso"  # small: the fuzzer mutates every byte
python3 "$here/../fixtures/make-cd-set.py" nrgsessions "$work/short.iso" "$work/nrg" 20
{ printf '\3'; cat "$work/nrg/disc.nrg"; } > "$out/nrg-two-sessions"
ls -la "$out"
