#!/usr/bin/env bash
# ext4 (made by mke2fs -d, no root needed): ~200,000 small files listed against
# `7zz l`, extracted against `cp -r` of the source tree.
source "$(dirname "$0")/lib.sh"
begin ext
images many-ext4.img
small_files "$work/many-ext4.img" ext4 "7zz=7zz l $work/many-ext4.img"
