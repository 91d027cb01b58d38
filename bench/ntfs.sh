#!/usr/bin/env bash
# NTFS (made by mkntfs and filled through ntfs-3g: root and /dev/fuse): ~200,000
# small files listed against `7zz l`, extracted against `cp -r` of the source tree.
source "$(dirname "$0")/lib.sh"
begin ntfs
images many-ntfs.img
[ -f "$work/many-ntfs.img" ] || skip "making the NTFS image needs root, /dev/fuse and ntfs-3g"
small_files "$work/many-ntfs.img" NTFS "7zz=7zz l $work/many-ntfs.img"
