#!/usr/bin/env bash
# A logout's SIGTERM ends the real program at any moment, a modal box on screen
# included: with the "not found" box of a missing file open, the program exits
# cleanly within seconds (the placement is saved on the way out) and leaves no
# temporary folder of its run. Skips (77) without xvfb-run or xdotool.
# Usage: signal-flow.sh PATH/TO/vellicor
set -euo pipefail
program="$1"
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || { echo "needs xvfb-run and xdotool"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" VELLICOR_SYSFS_ROOT="$work/sys"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR" "$VELLICOR_SYSFS_ROOT/block"
unset QT_QPA_PLATFORM

xvfb-run -a bash -c '
  set -euo pipefail
  "$0" "$1/missing.img" & pid=$!
  for i in $(seq 300); do
    xdotool search --onlyvisible --name "^Cannot open the file$" >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool search --onlyvisible --name "^Cannot open the file$" >/dev/null
  kill -TERM "$pid"
  for i in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "signal-flow.sh: still running 10 s after SIGTERM with the box open" >&2
    kill -KILL "$pid"
    exit 1
  fi
  wait "$pid"
' "$program" "$work"

grep -q '^Maximize=' "$XDG_CONFIG_HOME/Vellicor/Vellicor.conf" ||
  { echo "signal-flow.sh: the placement was not saved on the way out" >&2; exit 1; }
if [ -n "$(ls -A "$TMPDIR/\$Vellicor\$" 2>/dev/null)" ]; then
  echo "signal-flow.sh: the run's temporary folder is left" >&2
  exit 1
fi
echo "signal-flow.sh: SIGTERM with a modal box open ends the program cleanly"
