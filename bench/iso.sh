#!/usr/bin/env bash
# The CD images: listing the 200,000-file CD against isoinfo, 7-Zip, bsdtar and
# xorriso; extracting it against `cp -r` of its source tree and `7z x`; extracting
# the 2 GiB CD of four files against `cp` of the image, 7-Zip and bsdtar; `cat` of a
# 4.4 GiB file in several extents against `7z e -so`.
source "$(dirname "$0")/lib.sh"
begin iso
images many.iso large.iso huge.iso
cd_image="$work/many.iso" out="$scratch/iso"

paired true \
  "ls=$cli ls -R $cd_image" \
  "ls_json=$cli ls -R --json $cd_image" \
  "isoinfo_lRJ=isoinfo -l -R -J -i $cd_image" \
  "isoinfo_l=isoinfo -l -i $cd_image"
paired true \
  "7z_l=7z l $cd_image" \
  "bsdtar_t=bsdtar -tf $cd_image" \
  "xorriso_find=xorriso -indev $cd_image -find /"
paired "$(fresh "$out")" \
  "x=$cli x $cd_image $out --quiet" \
  "cp=cp -r $work/many-tree $out" \
  "7z_x=7z x -y -o$out $cd_image"
paired "$(fresh "$out") && mkdir -p $out" \
  "large_x=$cli x $work/large.iso $out/x --quiet" \
  "large_cp=cp $work/large.iso $out/" \
  "large_7z_x=7z x -y -o$out/7z $work/large.iso" \
  "large_bsdtar_x=bsdtar -xf $work/large.iso -C $out" \
  "large_read=cat $work/large.iso"
paired true \
  "huge_cat=$cli cat $work/huge.iso huge.bin" \
  "huge_7z_e=7z e -so $work/huge.iso huge.bin"

listed "$cd_image" >"$scratch/iso.paths"
check list_bsdtar "CD listing = bsdtar -tf" \
  "cmp $scratch/iso.paths <(bsdtar -tf $cd_image | sed 's|^\./||; s|/\$||' | grep -v '^\.\?\$' | LC_ALL=C sort)"
check list_tree "CD listing = its source tree" "cmp $scratch/iso.paths <(tree $work/many-tree)"
rm -rf "$out"
check x_tree "x of the CD = its source tree" "$cli x $cd_image $out --quiet && diff -r $out $work/many-tree"
rm -rf "$out"
check large_x "x of the 2 GiB CD = its source files" "$cli x $work/large.iso $out --quiet && diff -r $out $work/large-tree"
rm -rf "$out"
check huge_cat "cat of the 4.4 GiB file = 7z e -so" "cmp <($cli cat $work/huge.iso huge.bin) <(7z e -so $work/huge.iso huge.bin)"
rm -rf "$out" "$scratch/iso.paths"
