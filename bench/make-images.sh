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
# BENCH_SCALE (default 1) divides the file counts and sizes, for a quick trial.
set -euo pipefail
cd "$(dirname "$0")"
work="work"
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

if [ ! -f "$work/many.iso" ]; then
  make_tree "$work/many-tree" $((2000 / scale)) 100
  xorriso -as mkisofs -quiet -J -R -joliet-long -o "$work/many.iso" "$work/many-tree"
fi

if [ ! -f "$work/large.iso" ]; then
  rm -rf "$work/large-tree"
  make_large_files "$work/large-tree/video" part 512
  xorriso -as mkisofs -quiet -J -R -o "$work/large.iso" "$work/large-tree"
fi

if [ ! -f "$work/many32.img" ]; then
  make_tree "$work/many32-tree" $((1000 / scale)) 100
  rm -f "$work/many32.img"
  mkfs.fat -F 32 -C "$work/many32.img" $((1024 * 1024 / scale)) >/dev/null
  mcopy -s -i "$work/many32.img" "$work/many32-tree"/* ::/
fi

if [ ! -f "$work/large16.img" ]; then
  make_large_files "$work/large16-tree" data 240
  rm -f "$work/large16.img"
  mkfs.fat -F 16 -s 64 -C "$work/large16.img" $((1000 * 1024 / scale)) >/dev/null
  mcopy -i "$work/large16.img" "$work/large16-tree"/* ::/
fi
if [ ! -f "$work/huge.iso" ]; then
  rm -rf "$work/huge-tree"
  mkdir -p "$work/huge-tree"
  head -c $((4506 * 1024 * 1024 / scale)) /dev/urandom >"$work/huge-tree/huge.bin"
  xorriso -as mkisofs -quiet -iso-level 3 -J -R -o "$work/huge.iso" "$work/huge-tree"
  rm -rf "$work/huge-tree"
fi
if [ ! -f "$work/flat.iso" ]; then
  rm -rf "$work/flat-tree"
  mkdir -p "$work/flat-tree/all"
  python3 - "$work/flat-tree/all" $((200000 / scale)) <<'PY'
import os, sys
for i in range(int(sys.argv[2])):
    open(os.path.join(sys.argv[1], "Entry %06d %s.dat" % ((i * 7919) % 1000003, "abcdefghij"[i % 10] * (i % 7))), "wb").close()
PY
  xorriso -as mkisofs -quiet -J -R -joliet-long -o "$work/flat.iso" "$work/flat-tree"
  rm -rf "$work/flat-tree"
fi
if [ ! -f "$work/floppy.img" ]; then
  mkfs.fat -C "$work/floppy.img" 1440 >/dev/null
  mcopy -i "$work/floppy.img" ../README.md ../LICENSE ::/
fi
if [ -z "${BENCH_NO_MILLION:-}" ] && [ ! -f "$work/million.iso" ]; then
  make_tree "$work/million-tree" $((10000 / scale)) 100
  xorriso -as mkisofs -quiet -J -R -joliet-long -o "$work/million.iso" "$work/million-tree"
  rm -rf "$work/million-tree"
fi
ls -la "$work"/*.iso "$work"/*.img
