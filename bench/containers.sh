#!/usr/bin/env bash
# The containers: `ls -R` of an MBR disk of the 100,000-file FAT32 volume, raw and
# inside every container (warm, paired), and `export` of each uncompressed virtual
# disk against `qemu-img convert -O raw` of it; the listings are checked against the
# raw disk's, the exports against qemu-img's.
source "$(dirname "$0")/lib.sh"
begin containers
images containers
dir="$work/containers" out="$scratch/containers.img"
kinds=(qcow2 vmdk vhd vhdx vdi simg E01)
list=("raw=$cli ls -R $dir/disk.img")
for k in "${kinds[@]}"; do list+=("$k=$cli ls -R $dir/disk.$k"); done
paired true "${list[@]}"
exports=()
for f in qcow2:qcow2 vmdk:vmdk vhd:vpc vhdx:vhdx vdi:vdi; do
  k=${f%%:*} fmt=${f##*:}
  exports+=("export_$k=$cli export --quiet $dir/disk.$k $out" "qemu_$k=qemu-img convert -f $fmt -O raw $dir/disk.$k $out")
done
paired "rm -f $out && sync" "${exports[@]}"
"$cli" ls -R "$dir/disk.img" >"$scratch/containers.raw"
for k in "${kinds[@]}"; do
  check "list_$k" "listing through $k = the raw disk's" "cmp $scratch/containers.raw <($cli ls -R $dir/disk.$k)"
done
for f in qcow2:qcow2 vmdk:vmdk vhd:vpc vhdx:vhdx vdi:vdi; do
  k=${f%%:*} fmt=${f##*:}
  rm -f "$out" "$out.qemu"
  check "export_$k" "export of $k = qemu-img convert's" \
    "$cli export --quiet $dir/disk.$k $out && qemu-img convert -f $fmt -O raw $dir/disk.$k $out.qemu && cmp $out $out.qemu"
done
rm -f "$out" "$out.qemu" "$scratch/containers.raw"
