#!/usr/bin/env bash
# The desktop program's side of bench/run.sh: opening the 200,000-file CD with its
# loading window (offscreen, the finish pause off) through the UI test tool, and
# its peak memory above opening an empty image. Uses the test_gui of build/ (the
# desktop program is not part of the Release build of the benchmark).
# Usage: bench/desktop.sh WORK OUTDIR RUNS   (writes OUTDIR/desktop_open.median, OUTDIR/desktop_memory,
#        from the one-folder CD OUTDIR/desktop_sort: the slowest column sort in ms, and
#        OUTDIR/desktop_x: the medians in s of `vellicor e -q` and `vellicor-cli x` of the CD,
#        run in turns, the desktop program offscreen)
set -euo pipefail
cd "$(dirname "$0")/.."
work="$1" outdir="$2" runs="$3"
ui="${VELLICOR_UI_TEST:-$PWD/build/tests/gui/test_gui}"
if [ ! -x "$ui" ]; then
  echo "bench/desktop.sh: $ui is missing (bash scripts/build.sh builds it); desktop rows left out" >&2
  exit 0
fi
export QT_QPA_PLATFORM=offscreen
# The program restarts itself with its heap on huge pages; the UI test tool is
# started that way here.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:-glibc.malloc.hugetlb=1}"
[ -f "$work/empty.img" ] || mkfs.fat -C "$work/empty.img" 1440 >/dev/null
timing() {  # IMAGE: prints the peak KiB, then the open time in ms, of one run
  VELLICOR_BENCH_IMAGE="$1" /usr/bin/time -f "peak %M" "$ui" --gtest_also_run_disabled_tests \
    --gtest_filter='Tools.*LargeImageTiming' 2>&1 | sed -n 's/^open \([0-9]*\) ms.*/open \1/p; s/^peak //p'
}
timing "$work/many.iso" >/dev/null  # warm-up
opens=()
for _ in $(seq "$runs"); do
  opens+=("$(timing "$work/many.iso" | sed -n 's/^open //p')")
done
python3 -c 'import statistics,sys; print(statistics.median(float(v) for v in sys.argv[1:]) / 1000)' "${opens[@]}" \
  >"$outdir/desktop_open.median"
base=$(timing "$work/empty.img" | grep -v open)
peak=$(timing "$work/many.iso" | grep -v open)
echo "$base $peak" >"$outdir/desktop_memory"
if [ -f "$work/flat.iso" ]; then
  VELLICOR_BENCH_IMAGE="$work/flat.iso" "$ui" --gtest_also_run_disabled_tests --gtest_filter='Tools.*LargeImageTiming' 2>&1 |
    sed -n 's/^sort by column [0-9]*: \([0-9]*\) ms.*/\1/p' | sort -n | tail -1 >"$outdir/desktop_sort"
fi

# Extraction: the desktop program's command line against the CLI, in turns.
gui="${VELLICOR_GUI:-$PWD/build/gui/vellicor}" cli="${VELLICOR_CLI:-$PWD/build/cli/vellicor-cli}"
if [ -x "$gui" ] && [ -x "$cli" ]; then
  out="$work/desktop-x"
  desk=() clis=()
  for _ in $(seq "$runs"); do
    rm -rf "$out" && mkdir -p "$out"
    /usr/bin/time -o "$out.time" -f "%e" "$gui" e -q "$work/many.iso" "$out/d" >/dev/null 2>&1
    desk+=("$(cat "$out.time")")
    rm -rf "$out" && mkdir -p "$out"
    /usr/bin/time -o "$out.time" -f "%e" "$cli" x "$work/many.iso" "$out/c" --quiet >/dev/null 2>&1
    clis+=("$(cat "$out.time")")
  done
  rm -rf "$out" "$out.time"
  python3 -c 'import statistics,sys; n=len(sys.argv)//2; a=sys.argv[1:1+n]; b=sys.argv[1+n:];
print(statistics.median(map(float,a)), statistics.median(map(float,b)))' "${desk[@]}" "${clis[@]}" >"$outdir/desktop_x"
fi
