#!/usr/bin/env bash
# Times vellicor-cli through the containers: `ls -R` of a FAT32 disk of 20,000
# small files and one large file, raw and inside every uncompressed container
# (goal: at most 1.2x the raw disk's time), and `export` of each against
# `qemu-img convert -O raw` (goal: at least 0.9x its speed), in paired rounds with
# a warm page cache; and how many blocks of a multi-block .img.xz a listing
# decodes. Prints one table; the figures go into bench/RESULTS.md by hand.
# Usage: bench/containers.sh   (CONTAINER_ROUNDS=5 by default; CONTAINER_CLI=path to use a built one)
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
# CONTAINER_CLI: a vellicor-cli already built (else a Release one is built here).
if [[ -n "${CONTAINER_CLI:-}" ]]; then
  cli="$(realpath "$CONTAINER_CLI")"
else
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLICOR_TESTS=OFF -DVELLICOR_GUI=OFF >/dev/null
  cmake --build build-release -j2 --target vellicor-cli >/dev/null
  cli="$PWD/build-release/cli/vellicor-cli"
fi
work="${CONTAINER_WORK:-$PWD/bench/work/containers}"
rounds="${CONTAINER_ROUNDS:-5}"
mkdir -p "$work/times"
cd "$work"
if [[ ! -f disk.img ]]; then
  rm -rf tree && mkdir -p tree
  for d in $(seq 1 100); do
    mkdir -p "tree/d$d"
    for f in $(seq 1 200); do echo "file $d $f" >"tree/d$d/f$f.txt"; done
  done
  head -c 300M /dev/urandom >tree/large.bin
  truncate -s 1G disk.img
  printf 'label: dos\nstart=2048, type=c\n' | sfdisk -q disk.img
  mkfs.fat -F 32 --offset 2048 disk.img >/dev/null
  mcopy -s -i disk.img@@1M tree/* ::/
  qemu-img convert -O qcow2 disk.img disk.qcow2
  qemu-img convert -O vmdk disk.img disk.vmdk
  qemu-img convert -O vpc disk.img disk.vhd
  qemu-img convert -O vhdx disk.img disk.vhdx
  qemu-img convert -O vdi disk.img disk.vdi
  img2simg disk.img disk.simg
  ewfacquire -u -q -t disk -c none disk.img >/dev/null
  xz -T2 -1 -c disk.img >disk.img.xz
fi

list=("raw=$cli ls -R disk.img")
for f in qcow2 vmdk vhd vhdx vdi simg E01; do list+=("$f=$cli ls -R disk.$f"); done
python3 "$OLDPWD/bench/paired.py" times "$rounds" true "${list[@]}"

exports=()
for f in qcow2:qcow2 vmdk:vmdk vhd:vpc vhdx:vhdx vdi:vdi; do
  ext=${f%%:*} fmt=${f##*:}
  exports+=("export_$ext=$cli export --quiet disk.$ext out.img" "qemu_$ext=qemu-img convert -f $fmt -O raw disk.$ext out.img")
done
python3 "$OLDPWD/bench/paired.py" times "$rounds" "rm -f out.img" "${exports[@]}"

printf '| container | ls -R (s) | / raw | export (s) | qemu-img convert (s) | speed vs qemu-img |\n|---|---|---|---|---|---|\n'
raw=$(cat times/raw.median)
printf '| raw disk | %.3f | 1.00 | | | |\n' "$raw"
for f in qcow2 vmdk vhd vhdx vdi simg E01; do
  t=$(cat times/$f.median)
  if [[ -f times/export_$f.median ]]; then
    e=$(cat times/export_$f.median) q=$(cat times/qemu_$f.median)
    printf '| %s | %.3f | %.2f | %.3f | %.3f | %.2f |\n' "$f" "$t" "$(echo "$t / $raw" | bc -l)" "$e" "$q" "$(echo "$q / $e" | bc -l)"
  else
    printf '| %s | %.3f | %.2f | | | |\n' "$f" "$t" "$(echo "$t / $raw" | bc -l)"
  fi
done
echo
echo "xz, $(xz --robot --list disk.img.xz | awk '/^file/ {print $3}') blocks: a listing decodes:"
"$cli" info disk.img.xz | grep -E "Blocks|Pieces decoded"
