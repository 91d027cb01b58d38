#!/usr/bin/env bash
# The installer's words on the real program under Xvfb, in a temporary XDG home:
# "vellicor FirstRun" with Assign pressed makes Vellicor the default for CD images
# and keeps the earlier default; "vellicor LastRun" gives it back with no display.
# Usage: installer-words.sh PATH-TO-VELLICOR   (exit 77: xvfb-run or xdotool missing)
set -euo pipefail
program=$1
if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  echo "installer-words.sh: needs xvfb-run and xdotool (scripts/setup.sh gui)" >&2
  exit 77
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
unset QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME"
printf '[Default Applications]\napplication/x-cd-image=burner.desktop;\n' >"$XDG_CONFIG_HOME/mimeapps.list"

xvfb-run -a bash -c '
  "$0" FirstRun & pid=$!
  xdotool search --sync --name "^File Associations$" windowfocus --sync key Return
  xdotool search --sync --name "^Vellicor$" >/dev/null   # then the empty main window
  kill "$pid"; wait "$pid" || true
' "$program"

expect() {  # file line
  grep -qxF "$2" "$1" || { echo "installer-words.sh: $1 lacks '$2':" >&2; cat "$1" >&2; exit 1; }
}
expect "$XDG_CONFIG_HOME/mimeapps.list" 'application/x-cd-image=vellicor.desktop;'
expect "$XDG_CONFIG_HOME/Vellicor/mimeapps-backup.list" 'application/x-cd-image=burner.desktop;'
expect "$XDG_DATA_HOME/applications/vellicor.desktop" "Exec=\"$(readlink -f "$program")\" %f"

env -u DISPLAY -u WAYLAND_DISPLAY "$program" LastRun
expect "$XDG_CONFIG_HOME/mimeapps.list" 'application/x-cd-image=burner.desktop;'
if [ -e "$XDG_DATA_HOME/applications/vellicor.desktop" ]; then
  echo "installer-words.sh: the desktop entry is still there after LastRun" >&2
  exit 1
fi
echo "installer-words.sh: FirstRun and LastRun passed"
