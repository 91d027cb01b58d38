#!/usr/bin/env bash
# exFAT (made by mkfs.exfat and filled through exfat-fuse: root and /dev/fuse):
# ~200,000 small files listed against `fsck.exfat -n` (7-Zip and mtools read no
# exFAT), extracted against `cp -r` of the source tree. BENCH_FUSE=1 adds reading
# the volume through exfat-fuse (mount, find or cp -a, unmount: minutes a round).
source "$(dirname "$0")/lib.sh"
begin exfat
images many-exfat.img
image="$work/many-exfat.img"
[ -f "$image" ] || skip "making the exFAT image needs root, /dev/fuse, exfatprogs and exfat-fuse"
small_files "$image" exFAT "fsck=fsck.exfat -n $image"
if [ -n "${BENCH_FUSE:-}" ]; then
  paired true "fuse_find=bash bench/exfat-fuse.sh ls $image"
  paired "$(fresh "$scratch/exfat")" "fuse_cp=bash bench/exfat-fuse.sh x $image $scratch/exfat"
fi
