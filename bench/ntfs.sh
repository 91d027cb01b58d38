#!/usr/bin/env bash
# Times vellicor-cli on an NTFS image of ~200,000 small files (made by mkntfs and
# filled through ntfs-3g) against 7-Zip listing it (`7zz l`) and `cp -r` of the
# source tree; the goals are 0.5 and 0.85 of them. Replaces the NTFS section of
# bench/RESULTS.md. Needs root and /dev/fuse to make the image; run by bench/run.sh,
# or alone after it.
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH="$PATH:/usr/sbin:/sbin"
cli="$PWD/build-release/cli/vellicor-cli"
work="$PWD/bench/work"
image="$work/many-ntfs.img"
tree="$work/many-ntfs-tree"
out="$work/out-ntfs"
runs="${BENCH_RUNS:-5}"
json="$work/json-ntfs"
[ -x "$cli" ] || { echo "ntfs.sh: build-release is missing; run bench/run.sh" >&2; exit 1; }
scale="${BENCH_SCALE:-1}"

# The image, kept between runs: the tree of bench/make-images.sh (~2,000 folders of
# 100 small files) copied onto a new volume through ntfs-3g.
if [ ! -f "$image" ]; then
  if [ "$(id -u)" -ne 0 ] || [ ! -w /dev/fuse ] || ! command -v mkntfs >/dev/null || ! command -v ntfs-3g >/dev/null; then
    echo "ntfs.sh: needs root, /dev/fuse and ntfs-3g; section left as it is" >&2
    exit 0
  fi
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
  rm -f "$image.tmp"
  truncate -s $((2048 / scale + 64))M "$image.tmp"
  mkntfs -F -f -q -L MANY "$image.tmp" >/dev/null 2>&1
  mnt=$(mktemp -d)
  filled=0
  # In the foreground of a background job, so that its end (all written) is waited for.
  ntfs-3g -o no_detach "$image.tmp" "$mnt" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do mountpoint -q "$mnt" && break; sleep 0.1; done
  if mountpoint -q "$mnt"; then
    (cd "$tree" && for f in *; do cp -a "$f" "$mnt/"; done) && filled=1
    umount "$mnt"
  fi
  while kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
  rmdir "$mnt"
  [ "$filled" = 1 ] && mv "$image.tmp" "$image"
fi
[ -f "$image" ] || { echo "ntfs.sh: the NTFS image could not be made" >&2; exit 1; }
rm -rf "$json"
mkdir -p "$json"
clean="rm -rf $out"

time_cmd() {  # NAME COMMAND [PREPARE]: median seconds of `runs` runs after one warm-up
  hyperfine --style none --warmup 1 --runs "$runs" --prepare "${3:-true}" \
    --export-json "$json/$1.json" "$2" >/dev/null 2>&1 || { echo "nan" >"$json/$1.median"; return; }
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' "$json/$1.json" >"$json/$1.median"
}
time_cmd ls "$cli ls -R $image"
time_cmd ls_json "$cli ls -R --json $image"
time_cmd seven_l "7zz l $image >/dev/null"
time_cmd x "$cli x $image $out --quiet" "$clean"
time_cmd cp "cp -r $tree $out" "$clean"

peak_kb=$(/usr/bin/time -f %M "$cli" ls -R "$image" 2>&1 >/dev/null | tail -1)
entries=$("$cli" ls -R "$image" | wc -l)

checks="$json/checks"
: >"$checks"
check() { if bash -c "$2" >/dev/null 2>&1; then echo "$1|yes" >>"$checks"; else echo "$1|NO" >>"$checks"; fi; }
check "NTFS listing equals its source tree" \
  "cmp <($cli ls -R --json $image | python3 -c 'import json,sys; [print(e[\"path\"]) for e in json.load(sys.stdin)[\"entries\"]]' | sort) <(cd $tree && find . -mindepth 1 | sed 's|^\./||' | sort)"
rm -rf "$out"
check "x of the NTFS image equals its source tree" "$cli x $image $out --quiet && diff -r $out $tree"
rm -rf "$out"

python3 - "$json" "$runs" "$peak_kb" "$entries" <<'PY'
import os, sys, datetime, re
d, runs, peak, entries = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def m(n):
    try: return float(open(os.path.join(d, n + ".median")).read())
    except Exception: return float("nan")
rows = [
    ("List 200k-file NTFS (`ls -R`)", "ls", [("7zz l (goal: 0.5)", "seven_l")]),
    ("List 200k-file NTFS (`ls -R --json`)", "ls_json", [("7zz l", "seven_l")]),
    ("Extract 200k-file NTFS (`x`)", "x", [("cp -r of the tree (goal: 0.85)", "cp")]),
]
lines = ["## NTFS", "",
         "Made by `bench/ntfs.sh` on %s, warm page cache, median of %s runs each (hyperfine); "
         "the image made by mkntfs and filled through ntfs-3g." % (datetime.date.today(), runs), "",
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
text = re.sub(r"\n## NTFS\n.*?(?=\n## |\Z)", "", text, flags=re.S).rstrip("\n") + "\n\n" + section
open(path, "w").write(text)
PY
sed -n '/^## NTFS/,/^## [^N]/p' bench/RESULTS.md
