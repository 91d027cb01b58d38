#!/usr/bin/env bash
# Times vellicor-cli on an ext4 image of ~200,000 small files (made by mke2fs -d,
# no root needed): listing against `7zz l`, extracting against `cp -r` of the
# extracted tree (the kernel's floor for writing it). Replaces the ext section of
# bench/RESULTS.md. Run by bench/run.sh, or alone after it.
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH="$PATH:/usr/sbin:/sbin"
cli="${BENCH_CLI:-$PWD/build-release/cli/vellicor-cli}"
work="$PWD/bench/work"
image="$work/many-ext4.img"
tree="$work/many-ext4-tree"
out="$work/out-ext4"
runs="${BENCH_RUNS:-5}"
json="$work/json-ext4"
[ -x "$cli" ] || { echo "ext.sh: build-release is missing; run bench/run.sh" >&2; exit 1; }
scale="${BENCH_SCALE:-1}"
command -v mke2fs >/dev/null || { echo "ext.sh: mke2fs (e2fsprogs) is missing; section left as it is" >&2; exit 0; }

# The image, kept between runs: ~2,000 folders of 100 small files.
if [ ! -f "$image" ]; then
  mkdir -p "$work"
  rm -rf "$tree"
  python3 - "$tree" $((2000 / scale)) 100 <<'PY'
import os, sys
root, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for f in range(folders):
    d = os.path.join(root, "group%02d" % (f % 20), "folder_%04d" % f)
    os.makedirs(d, exist_ok=True)
    for i in range(per):
        with open(os.path.join(d, "file_%04d_long name.txt" % i), "wb") as out:
            out.write((b"%d/%d " % (f, i)) * (1 + (i * 37) % 90))
PY
  mke2fs -q -F -t ext4 -N $((250000 / scale)) -d "$tree" "$image.tmp" $((2048 / scale + 64))M && mv "$image.tmp" "$image"
fi
rm -rf "$json"
mkdir -p "$json"
clean="rm -rf $out"
# The extracted tree, which cp -r copies: what the kernel needs to write it.
rm -rf "$out" "$out-copy"
"$cli" x "$image" "$out" --quiet || true

time_cmd() {  # NAME COMMAND [PREPARE]: median seconds of `runs` runs after one warm-up
  hyperfine --style none --warmup 1 --runs "$runs" --prepare "${3:-true}" \
    --export-json "$json/$1.json" "$2" >/dev/null 2>&1 || { echo "nan" >"$json/$1.median"; return; }
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json/$1.json" >"$json/$1.median"
}
time_cmd ls "$cli ls -R $image"
time_cmd ls_json "$cli ls -R --json $image"
time_cmd 7zz "7zz l $image"
time_cmd x "$cli x $image $out-x --quiet" "rm -rf $out-x"
time_cmd cp "cp -r $out $out-copy" "rm -rf $out-copy"
rm -rf "$out-x" "$out-copy"

peak_kb=$(/usr/bin/time -f %M "$cli" ls -R "$image" 2>&1 >/dev/null | tail -1)
entries=$("$cli" ls -R "$image" | wc -l)

checks="$json/checks"
: >"$checks"
check() { if bash -c "$2" >/dev/null 2>&1; then echo "$1|yes" >>"$checks"; else echo "$1|NO" >>"$checks"; fi; }
check "x of the ext4 image equals its source tree" "rm -rf $out/lost+found && diff -r $out $tree"
rm -rf "$out"

python3 - "$json" "$runs" "$peak_kb" "$entries" <<'PY'
import os, sys, datetime, re
d, runs, peak, entries = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def m(n):
    try: return float(open(os.path.join(d, n + ".median")).read())
    except Exception: return float("nan")
rows = [
    ("List 200k-file ext4 (`ls -R`)", "ls", [("7zz l", "7zz")]),
    ("List 200k-file ext4 (`ls -R --json`)", "ls_json", [("7zz l", "7zz")]),
    ("Extract 200k-file ext4 (`x`)", "x", [("cp -r of the extracted tree", "cp")]),
]
lines = ["## ext4", "",
         "Made by `bench/ext.sh` on %s, warm page cache, median of %s runs each (hyperfine). "
         "Goals: listing at most 0.5x `7zz l`, extraction at most 0.85x `cp -r`." % (datetime.date.today(), runs), "",
         "| task | vellicor-cli | peer | peer time | ratio |", "|---|---:|---|---:|---:|"]
for title, ours, peers in rows:
    t = m(ours)
    for i, (pname, pkey) in enumerate(peers):
        p = m(pkey)
        lines.append("| %s | %s | %s | %.3f s | %.2f |" % (title if i == 0 else "", ("%.3f s" % t) if i == 0 else "", pname, p, t / p if p else float("nan")))
lines += ["", "Peak memory listing it: %d KiB for %d entries." % (peak, entries), "", "| check | right |", "|---|---|"]
for line in open(os.path.join(d, "checks")):
    name, ok = line.rstrip("\n").split("|")
    lines.append("| %s | %s |" % (name, ok))
section = "\n".join(lines) + "\n"
path = "bench/RESULTS.md"
text = open(path).read()
text = re.sub(r"\n## ext4\n.*?(?=\n## |\Z)", "", text, flags=re.S).rstrip("\n") + "\n\n" + section
open(path, "w").write(text)
PY
sed -n '/^## ext4/,$p' bench/RESULTS.md
