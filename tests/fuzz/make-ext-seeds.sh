#!/usr/bin/env bash
# Writes the ext seeds of the fuzz corpus (corpus/ext/): small volumes made by
# mke2fs -d (ext2 with block maps, ext4 with extents, an extent tree with a block
# of its own, inline data, a hashed folder) and damaged copies of them. Needs
# e2fsprogs; no root. Trailing zeros are cut off: the reader sees a short image,
# which the fuzzer explores as well.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/ext"
export PATH="$PATH:/usr/sbin:/sbin" E2FSPROGS_FAKE_TIME=1700000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/src/dir/sub" "$work/many"
echo hello > "$work/src/a.txt"
head -c 14000 /dev/urandom > "$work/src/indirect.bin"
head -c 1024 /dev/urandom > "$work/src/pieces.bin"
for i in 1 2 3 4 5; do
  dd if="$work/src/indirect.bin" of="$work/src/pieces.bin" bs=1024 count=1 seek=$((i * 8)) conv=notrunc status=none
done
echo small > "$work/src/dir/sub/x"
ln -s a.txt "$work/src/fast"
ln -s "dir/sub/$(printf 'n%.0s' $(seq 70))" "$work/src/slow"
ln "$work/src/a.txt" "$work/src/dir/hard"
for i in $(seq 1 60); do echo "$i" > "$work/many/file-$i"; done

make() {  # name size options source
  rm -f "$work/$1"
  mke2fs -q -F -o Linux -U 0b6d4a3e-5f1c-4e2a-9d7b-3c8e1f2a4b5c $3 -d "$4" "$work/$1" "$2" >/dev/null
}
make ext2.img 256K "-t ext2 -b 1024 -I 128 -N 32" "$work/src"
make ext4.img 256K "-t ext4 -b 1024 -N 32 -O ^has_journal" "$work/src"
make inline.img 256K "-t ext4 -b 1024 -N 32 -O ^has_journal,inline_data" "$work/src"
make nocsum.img 256K "-t ext4 -b 1024 -N 32 -O ^has_journal,^metadata_csum,^64bit" "$work/src"
make htree.img 256K "-t ext4 -b 1024 -N 80 -O ^has_journal" "$work/many"
e2fsck -fyD "$work/htree.img" >/dev/null 2>&1 || true

python3 - "$work" "$out" <<'PY'
import struct, sys
work, out = sys.argv[1], sys.argv[2]

def load(name):
    return bytearray(open(work + '/' + name, 'rb').read())

def save(d, name):
    open(out + '/' + name, 'wb').write(bytes(d).rstrip(b'\0'))

for name in ('ext2', 'ext4', 'inline', 'nocsum', 'htree'):
    save(load(name + '.img'), name + '.img')

def inode_table(d):
    bs = 1024 << struct.unpack_from('<I', d, 1024 + 0x18)[0]
    desc = (1 if bs > 1024 else 2) * bs
    return bs, struct.unpack_from('<I', d, desc + 8)[0] * bs, struct.unpack_from('<H', d, 1024 + 0x58)[0]

d = load('ext4.img')
bs, table, isize = inode_table(d)
for i in range(11, 20):  # inodes of the tree: their sizes, flags and extent roots
    struct.pack_into('<I', d, table + i * isize + 0x04, 0xFFFFFFF0)
save(d, 'inode_sizes_huge.img')

d = load('ext4.img')
for i in range(11, 20):
    at = table + i * isize + 0x28
    struct.pack_into('<H', d, at + 6, 3)  # the root claims a depth of 3
save(d, 'extent_depth_wrong.img')

d = load('ext2.img')
bs, table, isize = inode_table(d)
for i in range(11, 20):
    struct.pack_into('<I', d, table + i * isize + 0x28 + 12 * 4, i)  # indirect block = a low block number
save(d, 'indirect_points_at_metadata.img')

d = load('nocsum.img')
struct.pack_into('<I', d, 1024 + 0x04, 0xFFFFFFF)  # blocks count far past the image
save(d, 'blocks_count_past_image.img')
PY
ls -l "$out"
