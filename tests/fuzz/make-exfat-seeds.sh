#!/usr/bin/env bash
# Writes the exFAT seeds of the fuzz corpus (corpus/exfat/): a small volume made by
# mkfs.exfat and filled through exfat-fuse, and damaged copies of it. Needs root,
# /dev/fuse, a loop device, exfatprogs and exfat-fuse. Trailing zeros are cut off:
# the reader sees a short image, which the fuzzer explores as well.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/exfat"
export PATH="$PATH:/usr/sbin:/sbin"
work=$(mktemp -d)
trap 'umount "$work/mnt" 2>/dev/null || true; [ -n "${dev:-}" ] && losetup -d "$dev" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$out" "$work/mnt"

truncate -s 256K "$work/empty.img"
mkfs.exfat -b 4096 -c 512 -L EMPTY "$work/empty.img" >/dev/null
cp "$work/empty.img" "$work/tree.img"
dev=$(losetup -f --show "$work/tree.img")
mount.exfat-fuse "$dev" "$work/mnt"
mkdir -p "$work/mnt/dir/ünï"
echo hello > "$work/mnt/dir/ünï/x.txt"
head -c 3000 /dev/urandom > "$work/mnt/data.bin"
echo > "$work/mnt/a long name with more than fifteen characters.txt"
umount "$work/mnt"
losetup -d "$dev"
dev=

python3 - "$work" "$out" <<'PY'
import struct, sys
work, out = sys.argv[1], sys.argv[2]

def boot_checksum(region, ss):
    s = 0
    for i, b in enumerate(region[:11 * ss]):
        if i in (106, 107, 112):
            continue
        s = ((s >> 1) | ((s & 1) << 31)) + b & 0xFFFFFFFF
    return s

def set_checksum(entries):
    s = 0
    for i, b in enumerate(entries):
        if i in (2, 3):
            continue
        s = ((s >> 1) | ((s & 1) << 15)) + b & 0xFFFF
    return s

class Volume:
    def __init__(self, path):
        self.d = bytearray(open(path, 'rb').read())
        d = self.d
        self.ss = 1 << d[108]
        self.cs = self.ss << d[109]
        self.fat = struct.unpack_from('<I', d, 80)[0] * self.ss
        self.heap = struct.unpack_from('<I', d, 88)[0] * self.ss
        self.root = struct.unpack_from('<I', d, 96)[0]
    def cluster(self, c):
        return self.heap + (c - 2) * self.cs
    def find_set(self, name):
        at = self.cluster(self.root)
        for p in range(at, at + self.cs, 32):
            if self.d[p] == 0x85:
                n = self.d[p + 32 + 3]
                text = bytes(self.d[p + 66:p + 66 + 2 * min(n, 15)]).decode('utf-16-le')
                if text == name[:15]:
                    return p
        raise KeyError(name)
    def fix_set(self, p):
        count = self.d[p + 1] + 1
        struct.pack_into('<H', self.d, p + 2, set_checksum(self.d[p:p + 32 * count]))
    def fix_boot(self):
        s = boot_checksum(self.d, self.ss)
        for i in range(0, self.ss, 4):
            struct.pack_into('<I', self.d, 11 * self.ss + i, s)
    def save(self, name):
        open(out + '/' + name, 'wb').write(bytes(self.d).rstrip(b'\0'))

Volume(work + '/empty.img').save('mkfs_empty.img')
Volume(work + '/tree.img').save('fuse_tree.img')

v = Volume(work + '/tree.img')
v.d[512 + 100] ^= 0x5A
v.save('bad_boot_checksum_backup_used.img')

v = Volume(work + '/tree.img')
p = v.find_set('data.bin')
first = struct.unpack_from('<I', v.d, p + 32 + 20)[0]
v.d[p + 32 + 1] = 0x01
struct.pack_into('<I', v.d, v.fat + 4 * first, first + 1)
struct.pack_into('<I', v.d, v.fat + 4 * (first + 1), first)
v.fix_set(p)
v.save('chain_loops.img')

v = Volume(work + '/tree.img')
p = v.find_set('dir')
struct.pack_into('<I', v.d, p + 32 + 20, v.root)
v.fix_set(p)
v.save('folder_points_at_root.img')

v = Volume(work + '/tree.img')
struct.pack_into('<I', v.d, 92, 0xFFFFFFF0)
v.fix_boot()
v.save('cluster_count_overflowing.img')

v = Volume(work + '/tree.img')
p = v.find_set('a long name with more than fifteen characters.txt')
v.d[p + 1] = 0xFF
v.fix_set(p)
v.save('secondary_count_past_folder.img')
PY
ls -l "$out"
