#!/usr/bin/env bash
# Writes the NTFS seeds of the fuzz corpus (corpus/ntfs/): a small volume made by
# mkntfs and filled through ntfs-3g (a folder of many files, a compressed file, a
# named stream, a link), and damaged copies of it. Needs root, /dev/fuse, ntfs-3g
# and setfattr. $LogFile's bytes are zeroed (the reader never reads them) and the
# volume's last sector, the backup boot sector, is kept only in one seed; trailing
# zeros are cut off, which the fuzzer explores as well.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/ntfs"
export PATH="$PATH:/usr/sbin:/sbin"
work=$(mktemp -d)
trap 'umount "$work/mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$out" "$work/mnt"

truncate -s 1536K "$work/tree.img"
mkntfs -F -f -q -c 512 -L SEED "$work/tree.img" >/dev/null 2>&1
ntfs-3g -o streams_interface=xattr "$work/tree.img" "$work/mnt"
mkdir -p "$work/mnt/dir/ünï" "$work/mnt/comp"
setfattr -h -v 0x00000810 -n system.ntfs_attrib_be "$work/mnt/comp"
for i in $(seq 1 40); do echo "$i" > "$work/mnt/dir/file_$i.txt"; done
for i in $(seq 1 300); do echo "line $i of text"; done > "$work/mnt/comp/text.txt"
echo hello > "$work/mnt/dir/ünï/x.txt"
setfattr -n user.alt -v "stream" "$work/mnt/dir/ünï/x.txt"
ln -s dir/ünï/x.txt "$work/mnt/link"
head -c 3000 /dev/urandom > "$work/mnt/data.bin"
umount "$work/mnt"
sleep 1

python3 - "$work" "$out" <<'PY'
import struct, sys
work, out = sys.argv[1], sys.argv[2]

class Volume:
    def __init__(self, path):
        self.d = bytearray(open(path, 'rb').read())
        d = self.d
        self.ss = struct.unpack_from('<H', d, 11)[0]
        self.cs = self.ss * d[13]
        self.mft = struct.unpack_from('<Q', d, 48)[0] * self.cs
        v = struct.unpack_from('<b', d, 64)[0]
        self.rs = v * self.cs if v > 0 else 1 << -v
    def record(self, n):
        # The first records lie in the MFT's first run.
        return self.mft + n * self.rs
    def attribute(self, n, kind):
        r = self.record(n)
        at = r + struct.unpack_from('<H', self.d, r + 20)[0]
        while struct.unpack_from('<I', self.d, at)[0] != 0xFFFFFFFF:
            if struct.unpack_from('<I', self.d, at)[0] == kind:
                return at
            at += struct.unpack_from('<I', self.d, at + 4)[0]
        raise KeyError(kind)
    def runs(self, attribute):
        at = attribute + struct.unpack_from('<H', self.d, attribute + 32)[0]
        lcn, out = 0, []
        while self.d[at]:
            h = self.d[at]; nl, no = h & 15, h >> 4
            length = int.from_bytes(self.d[at + 1:at + 1 + nl], 'little')
            delta = int.from_bytes(self.d[at + 1 + nl:at + 1 + nl + no], 'little', signed=True)
            lcn += delta
            out.append((lcn, length))
            at += 1 + nl + no
        return out
    def save(self, name, keep_backup=False):
        d = bytes(self.d) if keep_backup else bytes(self.d[:-self.ss])
        open(out + '/' + name, 'wb').write(d.rstrip(b'\0'))

v = Volume(work + '/tree.img')
for lcn, length in v.runs(v.attribute(2, 0x80)):
    v.d[lcn * v.cs:(lcn + length) * v.cs] = bytes(length * v.cs)
open(work + '/base.img', 'wb').write(v.d)

Volume(work + '/base.img').save('fuse_tree.img')


v = Volume(work + '/base.img')
data = v.attribute(0, 0x80)
v.d[data + struct.unpack_from('<H', v.d, data + 32)[0]] = 0x0F
v.save('mft_runlist_broken.img')

v = Volume(work + '/base.img')
# The folder of 40 files has index blocks: the first of them loses its magic.
for n in range(16, 64):
    try:
        alloc = v.attribute(n, 0xA0)
    except KeyError:
        continue
    lcn, _ = v.runs(alloc)[0]
    v.d[lcn * v.cs:lcn * v.cs + 4] = b'XXXX'
    break
v.save('index_block_smashed.img')

v = Volume(work + '/base.img')
v.d[0:510] = bytes(510)
v.save('boot_sector_zeroed.img', keep_backup=True)
PY
ls -l "$out"
