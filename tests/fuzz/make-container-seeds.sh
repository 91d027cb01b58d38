#!/usr/bin/env bash
# Writes the container seeds of the fuzz corpus (corpus/containers/): a small
# partitioned disk (MBR, one FAT12 partition holding a file) converted by the real
# tools to every container Vellicor reads, and hostile copies of them: tables
# pointing past the end, impossible sizes, a backing file that names a folder.
# Needs qemu-img, img2simg, ewfacquire, sfdisk, mtools, xz, zstd, gzip and bzip2.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/containers"
export PATH="$PATH:/usr/sbin:/sbin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"

truncate -s 512K disk.img
printf 'label: dos\nstart=64, type=1\n' | sfdisk -q disk.img
mkfs.fat -F 12 --offset 64 disk.img >/dev/null
echo "hello from inside a container" > HELLO.TXT
mcopy -i disk.img@@32K HELLO.TXT ::/

qemu-img convert -O qcow2 -o cluster_size=512 disk.img "$out/qcow2_v3.qcow2"
qemu-img convert -O qcow2 -o cluster_size=512,compat=0.10 disk.img "$out/qcow2_v2.qcow2"
qemu-img convert -c -O qcow2 -o cluster_size=4096 disk.img "$out/qcow2_deflate.qcow2"
qemu-img convert -c -O qcow2 -o cluster_size=4096,compression_type=zstd disk.img "$out/qcow2_zstd.qcow2"
qemu-img convert -O qcow2 -o cluster_size=16k,extended_l2=on disk.img "$out/qcow2_extended_l2.qcow2"
qemu-img convert -O vmdk -o subformat=streamOptimized disk.img "$out/vmdk_stream.vmdk"
qemu-img create -q -f vpc empty.vhd 1M && cp empty.vhd "$out/vhd_empty.vhd"
# Its trailing zeros cut off: the allocation table then lies past the end, which the fuzzer explores too.
qemu-img create -q -f vhdx -o block_size=1M empty.vhdx 1M &&
  python3 -c 'import sys; open(sys.argv[2], "wb").write(open(sys.argv[1], "rb").read().rstrip(b"\0"))' \
    empty.vhdx "$out/vhdx_empty_cut.vhdx"
qemu-img create -q -f vdi empty.vdi 1M && cp empty.vdi "$out/vdi_empty.vdi"
img2simg disk.img "$out/android_sparse.simg"
ewfacquire -u -q -t "$work/ev" -c fast disk.img >/dev/null && cp "$work/ev.E01" "$out/ewf.E01"
ewfacquire -u -q -t "$work/evn" -c none disk.img >/dev/null && cp "$work/evn.E01" "$out/ewf_uncompressed.E01"
xz -T2 --block-size=64KiB -c disk.img > "$out/disk_blocks.img.xz"
zstd -q -c disk.img > "$out/disk.img.zst"
gzip -c disk.img > "$out/disk.img.gz"
bzip2 -c disk.img > "$out/disk.img.bz2"
printf '# Disk DescriptorFile\nversion=1\ncreateType="monolithicFlat"\nRW 1024 FLAT "missing-flat.vmdk" 0\nRW 64 ZERO\n' \
  > "$out/vmdk_descriptor_missing_extent.vmdk"

python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]

def patched(source, name, edits):
    data = bytearray(open(f"{out}/{source}", "rb").read())
    for offset, value in edits:
        data[offset:offset + len(value)] = value
    open(f"{out}/{name}", "wb").write(data)

q = open(f"{out}/qcow2_v3.qcow2", "rb").read()
l1 = struct.unpack(">Q", q[40:48])[0]
# An L1 entry far past the end, a virtual size of 2^60 bytes, an L1 table of 2^31 entries.
patched("qcow2_v3.qcow2", "qcow2_l1_past_end.qcow2", [(l1, struct.pack(">Q", (1 << 63) | (1 << 50)))])
patched("qcow2_v3.qcow2", "qcow2_huge_size.qcow2", [(24, struct.pack(">Q", 1 << 60))])
patched("qcow2_v3.qcow2", "qcow2_huge_l1.qcow2", [(36, struct.pack(">I", 1 << 31))])
# A backing file name that is a folder of the image's own ("."), and one that runs past the file.
name = b"."
patched("qcow2_v3.qcow2", "qcow2_backing_folder.qcow2",
        [(8, struct.pack(">Q", len(q) - 8)), (16, struct.pack(">I", len(name))), (len(q) - 8, name)])
patched("qcow2_v3.qcow2", "qcow2_backing_past_end.qcow2", [(8, struct.pack(">Q", 1 << 40)), (16, struct.pack(">I", 200))])

v = open(f"{out}/vhd_empty.vhd", "rb").read()
header = struct.unpack(">Q", v[16:24])[0]
table = struct.unpack(">Q", v[header + 16:header + 24])[0]
# Its one block's entry pointing at the table itself, then past the end.
patched("vhd_empty.vhd", "vhd_block_on_table.vhd", [(table, struct.pack(">I", table // 512))])
patched("vhd_empty.vhd", "vhd_block_past_end.vhd", [(table, struct.pack(">I", 0x7FFFFFFF))])

d = open(f"{out}/vdi_empty.vdi", "rb").read()
blocks = struct.unpack("<I", d[340:344])[0]
patched("vdi_empty.vdi", "vdi_block_past_end.vdi", [(blocks, struct.pack("<I", 0x7FFFFFF0))])
patched("vdi_empty.vdi", "vdi_huge_size.vdi", [(368, struct.pack("<Q", 1 << 62))])

e = open(f"{out}/ewf.E01", "rb").read()
# The volume section's sector count huge, and the first section pointing back at itself.
vol = e.find(b"volume")
patched("ewf.E01", "ewf_huge_sectors.E01", [(vol + 76 + 16, struct.pack("<Q", 1 << 62))])
patched("ewf.E01", "ewf_section_loop.E01", [(13 + 16, struct.pack("<Q", 13))])

# A sparse image whose first chunk claims 2^31 blocks.
patched("android_sparse.simg", "android_sparse_huge_chunk.simg", [(28 + 4, struct.pack("<I", 1 << 31))])
PY
ls -la "$out"
