#!/usr/bin/env bash
# The FAT images: listing the 100,000-file FAT32 image against `mdir -/`, extracting
# it against `cp -r` of its source tree, mcopy and 7-Zip; extracting the 1 GB FAT16
# image of four files against `cp` of the image and 7-Zip; start-up: `ls` of a floppy
# against `mdir`.
source "$(dirname "$0")/lib.sh"
begin fat
images many32.img large16.img floppy.img
fat32="$work/many32.img" out="$scratch/fat"

paired true \
  "ls=$cli ls -R $fat32" \
  "mdir=mdir -/ -i $fat32 ::/"
paired "$(fresh "$out")" \
  "x=$cli x $fat32 $out --quiet" \
  "cp=cp -r $work/many32-tree $out" \
  "mcopy=mkdir -p $out && mcopy -s -m -i $fat32 ::/ $out" \
  "7z_x=7z x -y -o$out $fat32"
paired "$(fresh "$out") && mkdir -p $out" \
  "large16_x=$cli x $work/large16.img $out/x --quiet" \
  "large16_cp=cp $work/large16.img $out/" \
  "large16_7z_x=7z x -y -o$out/7z $work/large16.img"
# A few milliseconds each: ten times the rounds.
rounds=$((rounds * 10)) paired true \
  "floppy_ls=$cli ls $work/floppy.img" \
  "floppy_mdir=mdir -i $work/floppy.img ::/"

check list_tree "FAT32 listing = its source tree" "cmp <(listed $fat32) <(tree $work/many32-tree)"
rm -rf "$out"
check x_tree "x of the FAT32 image = its source tree" "$cli x $fat32 $out --quiet && diff -r $out $work/many32-tree"
rm -rf "$out"
check large16_x "x of the FAT16 image = its source files" "$cli x $work/large16.img $out --quiet && diff -r $out $work/large16-tree"
rm -rf "$out"
check floppy "floppy listing = mdir's names" \
  "cmp <(listed $work/floppy.img) <(mdir -b -i $work/floppy.img ::/ | sed 's|^::/||' | LC_ALL=C sort)"
