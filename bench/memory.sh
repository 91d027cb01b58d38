#!/usr/bin/env bash
# Memory per entry of `ls -R`: the peak resident memory listing the 200,000-entry CD
# and the 1,000,000-entry CD, above the baseline of listing an empty floppy, per
# entry listed; 7-Zip's peak listing the CD for comparison.
source "$(dirname "$0")/lib.sh"
begin memory
images many.iso million.iso
empty="$scratch/empty.img"
rm -f "$empty"
mkfs.fat -C "$empty" 1440 >/dev/null
record base_kb "$(peak_kb "$cli" ls -R "$empty")"
for image in many million; do
  record ${image}_kb "$(peak_kb "$cli" ls -R "$work/$image.iso")"
  record ${image}_entries "$("$cli" ls -R "$work/$image.iso" | wc -l)"
done
record 7z_kb "$(peak_kb 7z l "$work/many.iso")"
# The 1,000,000-entry CD: 10,000 folders of 100 files in 20 groups (fewer at a scale).
folders=$((10000 / scale))
groups=$((folders < 20 ? folders : 20))
check million_entries "ls -R of the 1,000,000-entry CD lists every entry" \
  "[ $(cat "$results/memory.million_entries.value") = $((folders * 101 + groups)) ]"
check many_entries "ls -R of the CD lists every entry of its tree" \
  "[ $(cat "$results/memory.many_entries.value") = \$(tree $work/many-tree | wc -l) ]"
rm -f "$empty"
