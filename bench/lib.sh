# Sourced by the section scripts of bench/run.sh; each script also runs alone once
# run.sh has built the CLI. Where the CLI, the images and the figures are, how many
# rounds, and the helpers that time, check and record.
#   BENCH_CLI     the vellicor-cli measured (default: build-release/cli/vellicor-cli)
#   BENCH_WORK    the images, kept between runs (default: bench/work)
#   BENCH_PAIRED  counted rounds of every paired comparison, after a warm-up round (5)
#   BENCH_RUNS    runs of the measurements that are not paired (desktop opening; 5)
#   BENCH_SCALE   divides the images' file counts and sizes (10 for a trial, with its
#                 own BENCH_WORK)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
cli="${BENCH_CLI:-$PWD/build-release/cli/vellicor-cli}"
work="${BENCH_WORK:-$PWD/bench/work}"
results="${BENCH_RESULTS:-$PWD/bench/out/results}"
scratch="${BENCH_SCRATCH:-$PWD/bench/out/scratch}"
rounds="${BENCH_PAIRED:-5}"
runs="${BENCH_RUNS:-5}"
scale="${BENCH_SCALE:-1}"
export BENCH_WORK="$work" BENCH_SCALE="$scale"
section=""

# begin NAME: starts a section and forgets its figures of an earlier run.
begin() {
  section="$1"
  [ -x "$cli" ] || { echo "$section: $cli is missing (bench/run.sh builds it)" >&2; exit 1; }
  mkdir -p "$results" "$scratch"
  rm -f "$results/$section".*
  {
    echo "date $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "load_start $(cut -d' ' -f1 /proc/loadavg)"
    echo "rounds $rounds"
    echo "scale $scale"
  } >"$results/$section.meta"
  trap 'echo "load_end $(cut -d" " -f1 /proc/loadavg)" >>"$results/$section.meta"' EXIT
}

# skip REASON: the section cannot run here; the report says why.
skip() {
  echo "$section: skipped: $1" >&2
  echo "$1" >"$results/$section.skipped"
  exit 0
}

# images NAME...: makes the images of bench/make-images.sh a section needs.
images() { bash bench/make-images.sh "$@" >/dev/null; }

# fresh DIR: the prepare command of an extraction's round: no destination, nothing
# left to write back from the previous command.
fresh() { echo "rm -rf $1 && sync"; }

# paired PREPARE NAME=COMMAND...: paired rounds (bench/paired.py), figures named
# SECTION.NAME.
paired() {
  local prepare="$1" args=()
  shift
  for a in "$@"; do args+=("$section.$a"); done
  python3 bench/paired.py "$results" "$rounds" "$prepare" "${args[@]}" ||
    echo "$section: a timed command failed; its row stays empty" >&2
}

# record NAME VALUE: a figure that is not a time (KiB, entries, ms).
record() { echo "$2" >"$results/$section.$1.value"; }

# peak_kb COMMAND...: the command's peak resident memory in KiB.
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

# check ID TEXT COMMAND: records whether COMMAND (bash) succeeds.
check() {
  local ok=yes
  bash -c "$3" >/dev/null 2>&1 || ok=NO
  echo "$section.$1|$2|$ok" >>"$results/$section.checks"
  [ "$ok" = yes ] || echo "$section: check failed: $2" >&2
}

# listed IMAGE [OPTIONS]: the paths `ls -R --json` lists, sorted; tree DIR: those of a folder.
listed() {
  "$cli" ls -R --json "$@" | python3 -c 'import json,sys; [print(e["path"]) for e in json.load(sys.stdin)["entries"]]' |
    LC_ALL=C sort
}
tree() { (cd "$1" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort); }
export -f listed tree
export cli

# small_files IMAGE WHAT [NAME=COMMAND...]: a volume holding many-plain-tree: its
# listing (plain and JSON) against the peers given, warm, and its extraction against
# `cp -r` of the tree, with the answers checked against the tree.
small_files() {
  local image="$1" what="$2" out="$scratch/$section"
  shift 2
  paired true "ls=$cli ls -R $image" "ls_json=$cli ls -R --json $image" "$@"
  paired "$(fresh "$out")" "x=$cli x $image $out --quiet" "cp=cp -r $work/many-plain-tree $out"
  check list_tree "$what listing = its source tree" \
    "cmp <(listed $image | grep -v '^lost+found') <(tree $work/many-plain-tree)"
  rm -rf "$out"
  check x_tree "x of the $what image = its source tree" \
    "$cli x $image $out --quiet && diff -r -x lost+found $out $work/many-plain-tree"
  rm -rf "$out"
}
