#!/usr/bin/env bash
# Times vellicor-cli against the tools that do the same work, and against the
# machine's own limits (reading the image file, copying the tree with cp), with a
# warm page cache. Writes the last section of bench/RESULTS.md (medians of several runs, with ratios).
# Usage: bench/run.sh            (BENCH_RUNS=5 by default; BENCH_SCALE=10 for a trial)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core bench
VELLICOR_BUILD_DIR=build-release VELLICOR_BUILD_TYPE=Release \
  bash scripts/build.sh -DVELLICOR_TESTS=OFF -DVELLICOR_GUI=OFF -DVELLICOR_BENCH=ON
bash bench/make-images.sh

cli="$PWD/build-release/cli/vellicor-cli"
work="$PWD/bench/work"
out="$work/out"
runs="${BENCH_RUNS:-5}"
json="$work/json"
rm -rf "$json"
mkdir -p "$json"
export MTOOLS_SKIP_CHECK=1

# time NAME COMMAND [PREPARE]: median seconds of `runs` runs after one warm-up.
time_cmd() {
  local name="$1" cmd="$2" prepare="${3:-true}"
  hyperfine --style none --warmup 1 --runs "$runs" --prepare "$prepare" \
    --export-json "$json/$name.json" "$cmd" >/dev/null 2>&1 || { echo "failed: $cmd" >&2; echo "nan" >"$json/$name.median"; return; }
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json/$name.json" >"$json/$name.median"
}
median() { cat "$json/$1.median"; }

clean="rm -rf $out"
# Listing, in paired rounds (BENCH_PAIRED, default 9) with medians and minima.
paired="${BENCH_PAIRED:-9}"
python3 bench/paired.py "$json" "$paired" true \
  "many_ls=$cli ls -R $work/many.iso" \
  "many_ls_json=$cli ls -R --json $work/many.iso" \
  "many_isoinfo_l=isoinfo -l -i $work/many.iso" \
  "many_isoinfo_lRJ=isoinfo -l -R -J -i $work/many.iso"
time_cmd many_7z_l "7z l $work/many.iso >/dev/null"
time_cmd many_bsdtar_t "bsdtar -tf $work/many.iso >/dev/null"
time_cmd many_xorriso_find "xorriso -indev $work/many.iso -find / >/dev/null 2>&1"
python3 bench/paired.py "$json" "$paired" true \
  "many32_ls=$cli ls -R $work/many32.img" \
  "many32_mdir=mdir -/ -i $work/many32.img ::/"
# Start-up: a floppy is listed in the time the programs take to start.
time_cmd floppy_ls "$cli ls $work/floppy.img >/dev/null"
time_cmd floppy_mdir "mdir -i $work/floppy.img ::/ >/dev/null"
# Extracting many small files
time_cmd many_x "$cli x $work/many.iso $out --quiet" "$clean"
time_cmd many_7z_x "7z x -y -o$out $work/many.iso >/dev/null" "$clean"
time_cmd many_bsdtar_x "mkdir -p $out && bsdtar -xf $work/many.iso -C $out" "$clean"
time_cmd many_xorriso_x "xorriso -osirrox on -indev $work/many.iso -extract / $out >/dev/null 2>&1" "$clean"
time_cmd many_cp "cp -r $work/many-tree $out" "$clean"
time_cmd many32_x "$cli x $work/many32.img $out --quiet" "$clean"
time_cmd many32_mcopy "mkdir -p $out && mcopy -s -m -i $work/many32.img ::/ $out" "$clean"
time_cmd many32_7z_x "7z x -y -o$out $work/many32.img >/dev/null" "$clean"
time_cmd many32_cp "cp -r $work/many32-tree $out" "$clean"
# Extracting large files: big writes are bimodal on these machines, so these are
# paired rounds too.
python3 bench/paired.py "$json" "$paired" "$clean; mkdir -p $out" \
  "large_x=$cli x $work/large.iso $out/x --quiet" \
  "large_7z_x=7z x -y -o$out/7z $work/large.iso" \
  "large_bsdtar_x=mkdir -p $out/b && bsdtar -xf $work/large.iso -C $out/b" \
  "large_cp_image=cp $work/large.iso $out/" \
  "large_read=cat $work/large.iso"
python3 bench/paired.py "$json" "$paired" "$clean; mkdir -p $out" \
  "large16_x=$cli x $work/large16.img $out/x --quiet" \
  "large16_7z_x=7z x -y -o$out/7z $work/large16.img" \
  "large16_cp_image=cp $work/large16.img $out/"
# cat of one 4.4 GiB file stored in several extents, to a pipe.
python3 bench/paired.py "$json" "$paired" true \
  "huge_cat=$cli cat $work/huge.iso huge.bin | cat >/dev/null" \
  "huge_7z_e=7z e -so $work/huge.iso huge.bin | cat >/dev/null"
# Peak memory of listing, above the program's baseline (listing an empty image).
rm -f "$work/empty.img"
mkfs.fat -C "$work/empty.img" 1440 >/dev/null 2>&1 || true
base_kb=$(/usr/bin/time -f %M "$cli" ls -R "$work/empty.img" 2>&1 >/dev/null | tail -1)
peak_kb=$(/usr/bin/time -f %M "$cli" ls -R "$work/many.iso" 2>&1 >/dev/null | tail -1)
entries=$("$cli" ls -R "$work/many.iso" | wc -l)
peer_kb=$(/usr/bin/time -f %M 7z l "$work/many.iso" 2>&1 >/dev/null | tail -1)
echo "$base_kb $peak_kb $entries $peer_kb" >"$json/memory"
if [ -f "$work/million.iso" ]; then
  million_kb=$(/usr/bin/time -f %M "$cli" ls -R "$work/million.iso" 2>&1 >/dev/null | tail -1)
  million_entries=$("$cli" ls -R "$work/million.iso" | wc -l)
  echo "$million_kb $million_entries" >"$json/memory_million"
fi
bash bench/desktop.sh "$work" "$json" "$runs"

# The answers must be right: the listings hold the paths the peers list (and the
# source trees hold), extracted trees and files equal the sources.
checks="$json/checks"
: >"$checks"
check() {  # NAME COMMAND: records whether COMMAND succeeds
  if bash -c "$2" >/dev/null 2>&1; then echo "$1|yes" >>"$checks"; else echo "$1|NO" >>"$checks"; fi
}
paths_json() { "$cli" ls -R --json "$1" | python3 -c 'import json,sys; [print(e["path"]) for e in json.load(sys.stdin)["entries"]]' | sort; }
paths_json "$work/many.iso" >"$json/many.paths"
paths_json "$work/many32.img" >"$json/many32.paths"
bsdtar -tf "$work/many.iso" | sed 's|^\./||; s|/$||' | grep -v '^\.\?$' | sort >"$json/many.bsdtar"
check "CD listing equals bsdtar -tf" "cmp $json/many.paths $json/many.bsdtar"
check "CD listing equals its source tree" "cmp $json/many.paths <(cd $work/many-tree && find . -mindepth 1 | sed 's|^\./||' | sort)"
check "FAT32 listing equals its source tree (copied in by mcopy)" "cmp $json/many32.paths <(cd $work/many32-tree && find . -mindepth 1 | sed 's|^\./||' | sort)"
rm -rf "$out"
check "x of the CD equals its source tree" "$cli x $work/many.iso $out --quiet && diff -r $out $work/many-tree"
rm -rf "$out"
check "x of the FAT32 image equals its source tree" "$cli x $work/many32.img $out --quiet && diff -r $out $work/many32-tree"
rm -rf "$out"
check "x of the 2 GiB CD equals 7z x" "$cli x $work/large.iso $out/x --quiet && 7z x -y -o$out/7z $work/large.iso && diff -r $out/x $out/7z"
rm -rf "$out"
check "x of the FAT16 image equals 7z x" "$cli x $work/large16.img $out/x --quiet && 7z x -y -o$out/7z $work/large16.img && diff -r $out/x $out/7z"
rm -rf "$out"
check "cat of the 4.4 GiB file equals 7z e -so" "cmp <($cli cat $work/huge.iso huge.bin) <(7z e -so $work/huge.iso huge.bin)"
rm -rf "$out"

python3 - "$json" "$runs" >"$json/results.md" <<'PY'
import os, sys, platform, datetime
d, runs = sys.argv[1], sys.argv[2]
def m(n):
    try: return float(open(os.path.join(d, n + ".median")).read())
    except Exception: return float("nan")
def mn(n):
    try: return float(open(os.path.join(d, n + ".min")).read())
    except Exception: return None
rows = [
  ("List 200k-file CD (`ls -R`)", "many_ls", [("isoinfo -l -R -J", "many_isoinfo_lRJ"), ("isoinfo -l", "many_isoinfo_l"), ("7z l", "many_7z_l"), ("bsdtar -tf", "many_bsdtar_t"), ("xorriso -find", "many_xorriso_find")]),
  ("List 200k-file CD (`ls -R --json`)", "many_ls_json", [("isoinfo -l", "many_isoinfo_l"), ("7z l", "many_7z_l")]),
  ("List 100k-file FAT32 (`ls -R`)", "many32_ls", [("mdir -/", "many32_mdir")]),
  ("Extract 200k-file CD (`x`)", "many_x", [("cp -r of the tree", "many_cp"), ("7z x", "many_7z_x"), ("bsdtar -x", "many_bsdtar_x"), ("xorriso -extract", "many_xorriso_x")]),
  ("Extract 100k-file FAT32 (`x`)", "many32_x", [("cp -r of the tree", "many32_cp"), ("mcopy -s -m", "many32_mcopy"), ("7z x", "many32_7z_x")]),
  ("Extract 2 GiB CD, 4 files (`x`)", "large_x", [("cp of the image", "large_cp_image"), ("reading the image", "large_read"), ("7z x", "large_7z_x"), ("bsdtar -x", "large_bsdtar_x")]),
  ("Extract 1 GB FAT16, 4 files (`x`)", "large16_x", [("cp of the image", "large16_cp_image"), ("7z x", "large16_7z_x")]),
  ("`cat` a 4.4 GiB file in several extents to a pipe", "huge_cat", [("7z e -so", "huge_7z_e")]),
]
print("## vellicor-cli against the peers: the last run of `bench/run.sh`\n")
print("Made by `bench/run.sh` on %s (%s, %d cores), warm page cache, median of %s runs each (hyperfine)." % (datetime.date.today(), platform.machine(), os.cpu_count(), runs))
print("Ratio = vellicor-cli time / peer time (below 1: vellicor-cli is faster).\n")
print("| task | vellicor-cli | peer | peer time | ratio |")
print("|---|---:|---|---:|---:|")
for title, ours, peers in rows:
    t = m(ours)
    for i, (pname, pkey) in enumerate(peers):
        p = m(pkey)
        print("| %s | %s | %s | %.3f s | %.2f |" % (title if i == 0 else "", ("%.3f s" % t) if i == 0 else "", pname, p, t / p if p else float("nan")))
mins = [(title, ours, peers) for title, ours, peers in rows if mn(ours) is not None]
if mins:
    print("\nMinima of the paired rounds:\n")
    print("| task | vellicor-cli | peer | peer time | ratio |")
    print("|---|---:|---|---:|---:|")
    for title, ours, peers in mins:
        paired_peers = [(pname, pkey) for pname, pkey in peers if mn(pkey) is not None]
        for i, (pname, pkey) in enumerate(paired_peers):
            t, p = mn(ours), mn(pkey)
            print("| %s | %s | %s | %.3f s | %.2f |" % (title if i == 0 else "", ("%.3f s" % t) if i == 0 else "", pname, p, t / p))
base, peak, entries, peer = open(os.path.join(d, "memory")).read().split()
per = (int(peak) - int(base)) * 1024 / max(1, int(entries))
million = None
try:
    mkb, ments = open(os.path.join(d, "memory_million")).read().split()
    million = (int(mkb) - int(base)) / max(1, int(peak) - int(base))
except Exception:
    pass
print("\nPeak memory listing the 200,000-file CD: %d KiB above the baseline of %d KiB for %s entries, %.0f bytes per entry (7z l: %d KiB in all)." % (int(peak) - int(base), int(base), entries, per, int(peer)))
desk_per = None
try:
    dbase, dpeak = open(os.path.join(d, "desktop_memory")).read().split()
    desk_per = (int(dpeak) - int(dbase)) * 1024 / max(1, int(entries))
    print("Desktop program, the same CD opened (UI test tool, offscreen): %d KiB above opening an empty image, %.0f bytes per entry." % (int(dpeak) - int(dbase), desk_per))
except Exception:
    print("Desktop program: not measured (build/tests/gui/test_gui missing).")
if million is not None:
    print("The 1,000,000-entry CD: %d KiB above the baseline, %.2f times the 200,000-entry one." % (int(mkb) - int(base), million))
sort_ms = None
try:
    sort_ms = float(open(os.path.join(d, "desktop_sort")).read())
    print("Desktop program: sorting the 200,000-entry folder by its slowest column took %.0f ms." % sort_ms)
except Exception:
    pass

def ratio(a, b):
    x, y = m(a), m(b)
    return x / y if y else float("nan")
goals = [
  ("`ls -R` of the CD", "isoinfo -l -R -J", ratio("many_ls", "many_isoinfo_lRJ"), 1.0, "<"),
  ("`ls -R --json` of the CD", "isoinfo -l", ratio("many_ls_json", "many_isoinfo_l"), 1.5, "<="),
  ("`ls -R --json` of the CD", "7z l", ratio("many_ls_json", "many_7z_l"), 0.2, "<="),
  ("`ls -R` of the FAT32 image", "mdir -/", ratio("many32_ls", "many32_mdir"), 1.0, "<"),
  ("`ls` of a floppy (start-up)", "mdir", ratio("floppy_ls", "floppy_mdir"), 2.0, "<="),
  ("`x` of the CD", "cp -r of the tree", ratio("many_x", "many_cp"), 0.85, "<="),
  ("`x` of the 2 GiB CD", "7z x", ratio("large_x", "large_7z_x"), 0.9, "<="),
  ("`x` of the 2 GiB CD", "cp of the image", ratio("large_x", "large_cp_image"), 1.0, "<="),
  ("`x` of the 1 GB FAT16 image", "7z x", ratio("large16_x", "large16_7z_x"), 0.9, "<="),
  ("`x` of the 1 GB FAT16 image", "cp of the image", ratio("large16_x", "large16_cp_image"), 1.0, "<="),
  ("`cat` of the 4.4 GiB file to a pipe", "7z e -so", ratio("huge_cat", "huge_7z_e"), 1.0, "<="),
  ("desktop: open the CD (loading)", "`ls -R` of the CLI", ratio("desktop_open", "many_ls"), 1.2, "<="),
]
print("\n### Against the goals\n")
print("Medians; ratio = vellicor-cli (or desktop) time / peer time.\n")
print("| task | against | ratio | goal | met |")
print("|---|---|---:|---|---|")
for task, peer, r, goal, op in goals:
    met = (r < goal) if op == "<" else (r <= goal)
    print("| %s | %s | %.2f | %s %.2f | %s |" % (task, peer, r, op.replace("<=", "≤"), goal, "yes" if met else ("no" if r == r else "not measured")))
for label, value in (("memory per entry, CLI", per), ("memory per entry, desktop", desk_per)):
    if value is None:
        print("| %s | | | ≤ 128 B | not measured |" % label)
    else:
        print("| %s | | %.0f B | ≤ 128 B | %s |" % (label, value, "yes" if value <= 128 else "no"))
if million is not None:
    print("| memory of 1,000,000 entries | 200,000 entries | %.2f | ≤ 5.00 | %s |" % (million, "yes" if million <= 5 else "no"))
try:
    dx, cx = map(float, open(os.path.join(d, "desktop_x")).read().split())
    print("| desktop: `vellicor e -q` of the CD | `vellicor-cli x` | %.2f | ≤ 1.20 | %s |" % (dx / cx, "yes" if dx / cx <= 1.2 else "no"))
except Exception:
    pass
if sort_ms is not None:
    print("| desktop: sort a 200,000-entry folder | | %.0f ms | ≤ 500 ms | %s |" % (sort_ms, "yes" if sort_ms <= 500 else "no"))
print("\n### Checks of the answers\n")
print("| check | right |")
print("|---|---|")
for line in open(os.path.join(d, "checks")):
    name, ok = line.rstrip("\n").split("|")
    print("| %s | %s |" % (name, ok))
print()
PY
# The hand-written part of RESULTS.md stays; what follows its marker is replaced.
marker='<!-- Everything below is written by bench/run.sh. -->'
{
  if grep -qxF "$marker" bench/RESULTS.md 2>/dev/null; then
    awk -v m="$marker" '{ print } $0 == m { exit }' bench/RESULTS.md
  else
    echo "$marker"
  fi
  cat "$json/results.md"
} >"$json/RESULTS.new"
mv "$json/RESULTS.new" bench/RESULTS.md
# exFAT needs root and FUSE: its own script, which adds its section.
bash bench/exfat.sh || echo "run.sh: the exFAT benchmark failed" >&2
# ext4: its own script too (mke2fs -d makes the image), which adds its section.
bash bench/ext.sh || echo "run.sh: the ext4 benchmark failed" >&2
awk -v m="$marker" 'found { print } $0 == m { found = 1 }' bench/RESULTS.md
