#!/usr/bin/env bash
# Times vellicor-cli against the tools that do the same work, and against the
# machine's own limits (reading the image file, copying the tree with cp), with a
# warm page cache. Writes bench/RESULTS.md (medians of several runs, with ratios).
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
# Peak memory of listing, above the program's baseline (listing an empty image).
mkfs.fat -C "$work/empty.img" 1440 >/dev/null 2>&1 || true
base_kb=$(/usr/bin/time -f %M "$cli" ls -R "$work/empty.img" 2>&1 >/dev/null | tail -1)
peak_kb=$(/usr/bin/time -f %M "$cli" ls -R "$work/many.iso" 2>&1 >/dev/null | tail -1)
entries=$("$cli" ls -R "$work/many.iso" | wc -l)
peer_kb=$(/usr/bin/time -f %M 7z l "$work/many.iso" 2>&1 >/dev/null | tail -1)
echo "$base_kb $peak_kb $entries $peer_kb" >"$json/memory"
rm -rf "$out"

python3 - "$json" "$runs" >bench/RESULTS.md <<'PY'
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
]
print("# Benchmark results\n")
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
print("\nPeak memory listing the 200,000-file CD: %d KiB above the baseline of %d KiB for %s entries, %.0f bytes per entry (7z l: %d KiB in all).\n" % (int(peak) - int(base), int(base), entries, per, int(peer)))
PY
cat bench/RESULTS.md
