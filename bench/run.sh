#!/usr/bin/env bash
# Times vellicor-cli (and the desktop program) against the tools that do the same
# work and against the machine's own limits (cp of the image or the tree, dd), in
# paired rounds whose order turns round by round; before every timed extraction the
# destination is removed and `sync` run, neither timed; listings keep a warm cache.
# Every answer is checked. Then bench/report.py writes the figures into
# bench/RESULTS.md (the goals table, the checks, a table a section) and README.md.
# Usage: bench/run.sh
#   BENCH_ONLY=ext,ntfs   only these sections (the others keep their last figures):
#                         iso fat memory udf ext ntfs exfat containers chd desktop capture write
#   BENCH_PAIRED=5        counted paired rounds;  BENCH_RUNS=5  runs of the desktop's opening
#   BENCH_CLI=path        measure that vellicor-cli (no Release build)
#   BENCH_WORK, BENCH_SCALE  see bench/lib.sh (a trial: BENCH_SCALE=10 BENCH_WORK=/tmp/bw)
# The desktop section needs build/ (test_gui, vellicor, vellicor-cli); capture, write,
# NTFS and exFAT need root (loop devices, FUSE) and are skipped with the reason
# otherwise. Every section at full size: about 35 minutes and 27 GB of images the
# first time, about 25 minutes once the images are there.
set -euo pipefail
cd "$(dirname "$0")/.."
sections=(iso fat memory udf ext ntfs exfat containers chd desktop capture write)
only="${BENCH_ONLY:-}"
for s in ${only//,/ }; do
  [[ " ${sections[*]} " == *" $s "* ]] || { echo "run.sh: no section named $s (${sections[*]})" >&2; exit 2; }
done
bash scripts/setup.sh core bench
if [ -z "${BENCH_CLI:-}" ]; then
  VELLICOR_BUILD_DIR=build-release VELLICOR_BUILD_TYPE=Release VELLICOR_JOBS="${VELLICOR_JOBS:-4}" \
    bash scripts/build.sh -DVELLICOR_TESTS=OFF -DVELLICOR_GUI=OFF -DVELLICOR_BENCH=ON
fi
for s in "${sections[@]}"; do
  [ -z "$only" ] || [[ ",$only," == *",$s,"* ]] || continue
  echo "run.sh: $s ($(date +%H:%M:%S), load $(cut -d' ' -f1 /proc/loadavg))" >&2
  bash "bench/$s.sh" || echo "run.sh: the $s section failed" >&2
done
python3 bench/report.py
