#!/usr/bin/env bash
# Lists a UDF image of ~200,000 small files in ~2,000 folders with vellicor-cli
# (ls -R --json, UDF view) and with 7-Zip (7zz l), warm page cache, and prints the
# medians. The image is a genisoimage -udf bridge, read through its UDF tree.
# Usage: bench/udf.sh [CLI]   (BENCH_SCALE=10 divides the file count; BENCH_RUNS=5)
set -euo pipefail
cd "$(dirname "$0")"
cli="${1:-$PWD/../build-release/cli/vellicor-cli}"
scale="${BENCH_SCALE:-1}"
runs="${BENCH_RUNS:-5}"
work="work/udf"
mkdir -p "$work"
folders=$((2000 / scale))
image="$work/many-udf-$folders.iso"
if [ ! -f "$image" ]; then
  rm -rf "$work/tree"
  python3 - "$work/tree" "$folders" 100 <<'PY'
import os, sys
root, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for f in range(folders):
    d = os.path.join(root, "group%02d" % (f % 20), "folder_%04d" % f)
    os.makedirs(d, exist_ok=True)
    for i in range(per):
        with open(os.path.join(d, "file_%04d_long name.txt" % i), "wb") as out:
            out.write(b"%d/%d " % (f, i))
PY
  genisoimage -quiet -udf -J -R -o "$image" "$work/tree"
  rm -rf "$work/tree"
fi
# median of `runs` runs of a command, after one warm-up run
median() {
  "$@" >/dev/null 2>&1
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
  done | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}
files=$("$cli" info --json "$image" | sed -n 's/.*"files": \([0-9]*\).*/\1/p' | tail -n 1)
ours=$(median "$cli" ls -R --json --view udf "$image")
peer=$(median 7zz l -tUdf "$image")
echo "UDF image: $files files in $folders folders ($(du -h --apparent-size "$image" | cut -f1))"
echo "vellicor-cli ls -R --json --view udf: ${ours}s"
echo "7zz l -tUdf:                          ${peer}s"
