#!/usr/bin/env bash
# Builds the benchmark images with the real tools into bench/work (kept between runs):
#   many.iso   ~200,000 small files in ~2,000 folders, Joliet and Rock Ridge
#   large.iso  ~2 GiB in a handful of large files
#   many32.img FAT32 with ~100,000 small files
#   large16.img FAT16 with four large files (~1 GB)
#   huge.iso   one 4.4 GiB file, stored in several extents (ISO level 3)
#   flat.iso   200,000 empty files in one folder (sorting a large folder in the desktop program)
#   floppy.img a 1.44 MB FAT12 floppy of a few files (start-up time)
#   million.iso ~1,000,000 small files in ~10,000 folders, Joliet and Rock Ridge
#              (for the memory per entry against many.iso; BENCH_NO_MILLION=1 skips it)
# and, when named (the sections of bench/run.sh name the ones they need):
#   many-ext4.img, many-ntfs.img, many-exfat.img, many-udf.iso   ~200,000 small files
#              (the tree many-plain-tree) in ext4 (mke2fs -d), NTFS (mkntfs, filled
#              through ntfs-3g), exFAT (mkfs.exfat, filled through exfat-fuse) and UDF
#              (genisoimage -udf); NTFS and exFAT need root and /dev/fuse
#   containers  an MBR disk of many32.img's volume as raw, qcow2, VMDK, VHD, VHDX, VDI,
#              Android sparse and E01 (uncompressed) images
# Usage: bench/make-images.sh [NAME...]   (without names the first list)
# BENCH_WORK (default bench/work) is where they go; BENCH_SCALE (default 1) divides
# the file counts and sizes, for a quick trial (give it its own BENCH_WORK).
set -euo pipefail
cd "$(dirname "$0")"
work="${BENCH_WORK:-work}"
scale="${BENCH_SCALE:-1}"
mkdir -p "$work"
export MTOOLS_SKIP_CHECK=1
export LC_ALL=C.UTF-8  # mtools writes the long names in the locale's character set

# A tree of `folders` folders with `per` small files each, in two levels.
make_tree() {
  local dir="$1" folders="$2" per="$3"
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 - "$dir" "$folders" "$per" <<'PY'
# Names like those of users' discs: mixed case, blanks, digits, and about 3.5 %
# with characters outside ASCII; the same names on every run.
import os, sys
root, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
words = ["Report", "holiday Photo", "IMG", "Track", "invoice", "Draft", "Final version", "notes", "Scan",
         "Meeting Minutes", "budget", "Chapter", "setup", "README", "Backup copy", "song", "Letter to Anna"]
other = ["Résumé", "Größe", "café menu", "日本語", "Ελληνικά", "Œuvre", "naïve", "Łódź trip", "Привет", "Ñandú"]
exts = [".txt", ".JPG", ".pdf", ".Mp3", ".doc", ".png", ".html", ".csv"]
def name(n):
    w = other[n % len(other)] if (n * 7919) % 1000 < 35 else words[(n * 31) % len(words)]
    return "%s %d%s" % (w, n, exts[(n * 13) % len(exts)])
for f in range(folders):
    group = "%s %02d" % (words[f % 20 % len(words)], f % 20)
    d = os.path.join(root, group, "Folder %04d %s" % (f, words[(f * 7) % len(words)]))
    os.makedirs(d, exist_ok=True)
    for i in range(per):
        with open(os.path.join(d, name(f * per + i)), "wb") as out:
            out.write((b"%d/%d " % (f, i)) * (1 + (i * 37) % 90))
PY
}

# Four files of `mib` MiB of random bytes in `dir`, named prefix1.bin to prefix4.bin.
make_large_files() {
  local dir="$1" prefix="$2" mib="$3"
  rm -rf "$dir"
  mkdir -p "$dir"
  for i in 1 2 3 4; do
    head -c $((mib * 1024 * 1024 / scale)) /dev/urandom >"$dir/$prefix$i.bin"
  done
}


make_many_iso() {
  make_tree "$work/many-tree" $((2000 / scale)) 100
  xorriso -as mkisofs -quiet -J -R -joliet-long -o "$work/many.iso" "$work/many-tree"
}
make_large_iso() {
  rm -rf "$work/large-tree"
  make_large_files "$work/large-tree/video" part 512
  xorriso -as mkisofs -quiet -J -R -o "$work/large.iso" "$work/large-tree"
}
make_many32_img() {
  make_tree "$work/many32-tree" $((1000 / scale)) 100
  rm -f "$work/many32.img"
  # At a scale, one sector a cluster keeps the count of clusters FAT32 needs.
  mkfs.fat -F 32 $([ "$scale" = 1 ] || echo -s 1) -C "$work/many32.img" $((1024 * 1024 / scale)) >/dev/null
  mcopy -s -i "$work/many32.img" "$work/many32-tree"/* ::/
}
make_large16_img() {
  make_large_files "$work/large16-tree" data 240
  rm -f "$work/large16.img"
  mkfs.fat -F 16 -s $((scale == 1 ? 64 : 8)) -C "$work/large16.img" $((1000 * 1024 / scale)) >/dev/null
  mcopy -i "$work/large16.img" "$work/large16-tree"/* ::/
}
make_huge_iso() {
  rm -rf "$work/huge-tree"
  mkdir -p "$work/huge-tree"
  head -c $((4506 * 1024 * 1024 / scale)) /dev/urandom >"$work/huge-tree/huge.bin"
  xorriso -as mkisofs -quiet -iso-level 3 -J -R -o "$work/huge.iso" "$work/huge-tree"
  rm -rf "$work/huge-tree"
}
make_flat_iso() {
  rm -rf "$work/flat-tree"
  mkdir -p "$work/flat-tree/all"
  python3 - "$work/flat-tree/all" $((200000 / scale)) <<'PY'
import os, sys
for i in range(int(sys.argv[2])):
    open(os.path.join(sys.argv[1], "Entry %06d %s.dat" % ((i * 7919) % 1000003, "abcdefghij"[i % 10] * (i % 7))), "wb").close()
PY
  # genisoimage: xorriso takes hours over 200,000 names in one folder.
  genisoimage -quiet -iso-level 3 -l -J -joliet-long -R -o "$work/flat.iso" "$work/flat-tree"
  rm -rf "$work/flat-tree"
}
make_floppy_img() {
  mkfs.fat -C "$work/floppy.img" 1440 >/dev/null
  mcopy -i "$work/floppy.img" ../README.md ../LICENSE ::/
}
make_million_iso() {
  make_tree "$work/million-tree" $((10000 / scale)) 100
  xorriso -as mkisofs -quiet -J -R -joliet-long -o "$work/million.iso" "$work/million-tree"
  rm -rf "$work/million-tree"
}

# ~2,000 folders of 100 small files with plain names, for the ext4, NTFS, exFAT and
# UDF images.
make_many_plain_tree() {
  rm -rf "$work/many-plain-tree"
  python3 - "$work/many-plain-tree" $((2000 / scale)) 100 <<'PY'
import os, sys
root, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for f in range(folders):
    d = os.path.join(root, "group%02d" % (f % 20), "folder_%04d" % f)
    os.makedirs(d, exist_ok=True)
    for i in range(per):
        with open(os.path.join(d, "file_%04d_long name.txt" % i), "wb") as out:
            out.write((b"%d/%d " % (f, i)) * (1 + (i * 37) % 90))
PY
}
plain_tree() { [ -d "$work/many-plain-tree" ] || make_many_plain_tree; }
make_many_ext4_img() {
  plain_tree
  mke2fs -q -F -t ext4 -N $((250000 / scale)) -d "$work/many-plain-tree" "$work/many-ext4.img.tmp" $((2048 / scale + 64))M
  mv "$work/many-ext4.img.tmp" "$work/many-ext4.img"
}
make_many_udf_iso() {
  plain_tree
  genisoimage -quiet -udf -J -R -o "$work/many-udf.iso.tmp" "$work/many-plain-tree"
  mv "$work/many-udf.iso.tmp" "$work/many-udf.iso"
}
fuse_ok() { [ "$(id -u)" -eq 0 ] && [ -w /dev/fuse ]; }
# The top folders one by one: the mount's root takes no times.
fill() { (cd "$work/many-plain-tree" && for f in *; do cp -a "$f" "$1/"; done); }
make_many_ntfs_img() {
  fuse_ok && command -v mkntfs >/dev/null && command -v ntfs-3g >/dev/null ||
    { echo "make-images.sh: many-ntfs.img needs root, /dev/fuse and ntfs-3g" >&2; return 0; }
  plain_tree
  local image="$work/many-ntfs.img.tmp" mnt pid filled=0
  rm -f "$image"
  truncate -s $((2048 / scale + 64))M "$image"
  mkntfs -F -f -q -L MANY "$image" >/dev/null 2>&1
  mnt=$(mktemp -d)
  # In the foreground of a background job, so that its end (all written) is waited for.
  ntfs-3g -o no_detach "$image" "$mnt" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do mountpoint -q "$mnt" && break; sleep 0.1; done
  if mountpoint -q "$mnt"; then
    fill "$mnt" && filled=1
    umount "$mnt"
  fi
  while kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
  rmdir "$mnt"
  [ "$filled" = 1 ] && mv "$image" "$work/many-ntfs.img"
}
make_many_exfat_img() {
  fuse_ok && command -v mkfs.exfat >/dev/null && command -v mount.exfat-fuse >/dev/null ||
    { echo "make-images.sh: many-exfat.img needs root, /dev/fuse, exfatprogs and exfat-fuse" >&2; return 0; }
  plain_tree
  local image="$work/many-exfat.img.tmp" mnt dev filled=0
  rm -f "$image"
  truncate -s $((2048 / scale + 64))M "$image"
  mkfs.exfat -c 4096 -L MANY "$image" >/dev/null
  mnt=$(mktemp -d)
  dev=$(losetup -f --show "$image")
  if mount.exfat-fuse "$dev" "$mnt"; then
    fill "$mnt" && filled=1
    umount "$mnt"
  fi
  losetup -d "$dev"
  rmdir "$mnt"
  [ "$filled" = 1 ] && mv "$image" "$work/many-exfat.img"
}
# The volume of many32.img as the first partition of an MBR disk, and that disk in
# every container.
make_containers() {
  [ -f "$work/many32.img" ] || make_many32_img
  local dir="$work/containers" size
  mkdir -p "$dir"
  size=$(stat -c %s "$work/many32.img")
  rm -f "$dir/disk.img"
  truncate -s $((size + 2 * 1024 * 1024)) "$dir/disk.img"
  printf 'label: dos\nstart=2048, size=%d, type=c\n' $((size / 512)) | sfdisk -q "$dir/disk.img"
  dd if="$work/many32.img" of="$dir/disk.img" bs=1M seek=1 conv=notrunc,sparse status=none
  (
    cd "$dir"
    qemu-img convert -O qcow2 disk.img disk.qcow2
    qemu-img convert -O vmdk disk.img disk.vmdk
    qemu-img convert -O vpc disk.img disk.vhd
    qemu-img convert -O vhdx disk.img disk.vhdx
    qemu-img convert -O vdi disk.img disk.vdi
    img2simg disk.img disk.simg
    rm -f disk.E01
    ewfacquire -u -q -t disk -c none disk.img >/dev/null
  )
  touch "$dir/done"
}

made() {  # NAME: whether the image is there
  case "$1" in
    containers) [ -f "$work/containers/done" ] ;;
    many-plain-tree) [ -d "$work/many-plain-tree" ] ;;
    *) [ -f "$work/$1" ] ;;
  esac
}
[ $# -gt 0 ] || set -- many.iso large.iso many32.img large16.img huge.iso flat.iso floppy.img million.iso
[ -n "${BENCH_NO_MILLION:-}" ] && set -- "${@/million.iso/}"
for name in "$@"; do
  [ -n "$name" ] || continue
  made "$name" && continue
  maker="make_$(echo "${name}" | tr '.-' '__')"
  declare -F "$maker" >/dev/null || { echo "make-images.sh: no image named $name" >&2; exit 2; }
  "$maker"
done
