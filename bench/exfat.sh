#!/usr/bin/env bash
# Times vellicor-cli on the exFAT image of ~200,000 small files against reading it
# through exfat-fuse (7-Zip reads no exFAT; mtools neither): listing against `find`
# on the mount, extracting against `cp -a` from it and `cp -r` of the source tree,
# mount and unmount counted. Replaces the exFAT section of bench/RESULTS.md.
# Needs root, /dev/fuse and a loop device; run by bench/run.sh, or alone after it.
set -euo pipefail
cd "$(dirname "$0")/.."
export PATH="$PATH:/usr/sbin:/sbin"
cli="$PWD/build-release/cli/vellicor-cli"
work="$PWD/bench/work"
image="$work/many-exfat.img"
tree="$work/many-exfat-tree"
out="$work/out-exfat"
runs="${BENCH_RUNS:-5}"
json="$work/json-exfat"
[ -x "$cli" ] || { echo "exfat.sh: build-release is missing; run bench/run.sh" >&2; exit 1; }
scale="${BENCH_SCALE:-1}"

# The image, kept between runs: the tree of bench/make-images.sh (~2,000 folders of
# 100 small files) copied onto a new volume through exfat-fuse.
if [ ! -f "$image" ]; then
  if [ "$(id -u)" -ne 0 ] || [ ! -w /dev/fuse ] || ! command -v mkfs.exfat >/dev/null ||
    ! command -v mount.exfat-fuse >/dev/null; then
    echo "exfat.sh: needs root, /dev/fuse, exfatprogs and exfat-fuse; section left as it is" >&2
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
  mkfs.exfat -c 4096 -L MANY "$image.tmp" >/dev/null
  mnt=$(mktemp -d)
  dev=$(losetup -f --show "$image.tmp")
  filled=0
  if mount.exfat-fuse "$dev" "$mnt"; then
    # The top folders one by one: the mount's root takes no times.
    (cd "$tree" && for f in *; do cp -a "$f" "$mnt/"; done) && filled=1
    umount "$mnt"
  fi
  losetup -d "$dev"
  rmdir "$mnt"
  [ "$filled" = 1 ] && mv "$image.tmp" "$image"
fi
[ -f "$image" ] || { echo "exfat.sh: the exFAT image could not be made" >&2; exit 1; }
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
time_cmd fuse_find "bash bench/exfat-fuse.sh ls $image"
time_cmd fsck "fsck.exfat -n $image"
time_cmd x "$cli x $image $out --quiet" "$clean"
time_cmd fuse_cp "bash bench/exfat-fuse.sh x $image $out" "$clean"
time_cmd cp "cp -r $tree $out" "$clean"

peak_kb=$(/usr/bin/time -f %M "$cli" ls -R "$image" 2>&1 >/dev/null | tail -1)
entries=$("$cli" ls -R "$image" | wc -l)

checks="$json/checks"
: >"$checks"
check() { if bash -c "$2" >/dev/null 2>&1; then echo "$1|yes" >>"$checks"; else echo "$1|NO" >>"$checks"; fi; }
check "exFAT listing equals its source tree" \
  "cmp <($cli ls -R --json $image | python3 -c 'import json,sys; [print(e[\"path\"]) for e in json.load(sys.stdin)[\"entries\"]]' | sort) <(cd $tree && find . -mindepth 1 | sed 's|^\./||' | sort)"
rm -rf "$out"
check "x of the exFAT image equals its source tree" "$cli x $image $out --quiet && diff -r $out $tree"
rm -rf "$out"

python3 - "$json" "$runs" "$peak_kb" "$entries" <<'PY'
import os, sys, datetime, re
d, runs, peak, entries = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def m(n):
    try: return float(open(os.path.join(d, n + ".median")).read())
    except Exception: return float("nan")
rows = [
    ("List 200k-file exFAT (`ls -R`)", "ls", [("exfat-fuse: mount, find, unmount", "fuse_find"), ("fsck.exfat -n", "fsck")]),
    ("List 200k-file exFAT (`ls -R --json`)", "ls_json", [("exfat-fuse: mount, find, unmount", "fuse_find")]),
    ("Extract 200k-file exFAT (`x`)", "x", [("exfat-fuse: mount, cp -a, unmount", "fuse_cp"), ("cp -r of the tree", "cp")]),
]
lines = ["## exFAT", "",
         "Made by `bench/exfat.sh` on %s, warm page cache, median of %s runs each (hyperfine). "
         "7-Zip and mtools read no exFAT; the peer is the volume mounted through exfat-fuse." % (datetime.date.today(), runs), "",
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
text = re.sub(r"\n## exFAT\n.*?(?=\n## |\Z)", "", text, flags=re.S).rstrip("\n") + "\n\n" + section
open(path, "w").write(text)
PY
sed -n '/^## exFAT/,$p' bench/RESULTS.md
