#!/usr/bin/env bash
# The desktop program: opening the 200,000-file CD with its loading window (offscreen,
# the finish pause off) through the UI test tool, its peak memory above opening an
# empty image (and the 1,000,000-entry CD), sorting a 200,000-entry folder, and its
# quiet command-line extraction `vellicor e -q` against `vellicor-cli x` of the same
# build, paired. Uses build/ (the desktop program is not part of the Release build
# of the benchmark); VELLICOR_UI_TEST, VELLICOR_GUI and VELLICOR_CLI name others.
source "$(dirname "$0")/lib.sh"
begin desktop
ui="${VELLICOR_UI_TEST:-$PWD/build/tests/gui/test_gui}"
gui="${VELLICOR_GUI:-$PWD/build/gui/vellicor}" gcli="${VELLICOR_CLI:-$PWD/build/cli/vellicor-cli}"
[ -x "$ui" ] && [ -x "$gui" ] && [ -x "$gcli" ] ||
  skip "build/ has no desktop program, UI test tool or CLI (/work/wt/build.sh WT test_gui vellicor vellicor-cli)"
images many.iso million.iso flat.iso
export QT_QPA_PLATFORM=offscreen
# The program restarts itself with its heap on huge pages; the UI test tool is
# started that way here.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:-glibc.malloc.hugetlb=1}"
empty="$scratch/empty.img"
rm -f "$empty"
mkfs.fat -C "$empty" 1440 >/dev/null
timing() {  # IMAGE: the tool's report of opening it, and "peak KiB"
  VELLICOR_BENCH_IMAGE="$1" /usr/bin/time -f "peak %M" "$ui" --gtest_also_run_disabled_tests \
    --gtest_filter='Tools.*LargeImageTiming' 2>&1
}
timing "$work/many.iso" >/dev/null  # warm-up
opens=()
for _ in $(seq "$runs"); do
  opens+=("$(timing "$work/many.iso" | sed -n 's/^open \([0-9]*\) ms.*/\1/p')")
done
record open_ms "$(printf '%s\n' "${opens[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
record base_kb "$(timing "$empty" | sed -n 's/^peak //p')"
for image in many million; do
  record ${image}_kb "$(timing "$work/$image.iso" | sed -n 's/^peak //p')"
done
record sort_ms "$(timing "$work/flat.iso" | sed -n 's/^sort by column [0-9]*: \([0-9]*\) ms.*/\1/p' | sort -n | tail -1)"

out="$scratch/desktop"
paired "$(fresh "$out")" \
  "x=$gui e -q $work/many.iso $out" \
  "cli_x=$gcli x $work/many.iso $out --quiet"
check x_tree "desktop e -q of the CD = its source tree" "$gui e -q $work/many.iso $out && diff -r $out $work/many-tree"
rm -rf "$out" "$empty"
