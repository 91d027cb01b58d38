#!/usr/bin/env bash
# The real program started by a user with no rights to any drive (nobody, no
# groups) under Xvfb: the main window comes up, and no message box with it.
# Usage: normal-user.sh PATH-TO-VELLICOR   (exit 77: not root, or xvfb-run, xdotool or setpriv missing)
set -euo pipefail
program=$(readlink -f "$1")
if [ "$(id -u)" -ne 0 ] || ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null ||
   ! command -v setpriv >/dev/null; then
  echo "normal-user.sh: needs root (to become nobody), xvfb-run, xdotool and setpriv" >&2
  exit 77
fi
home=$(mktemp -d)
chmod 0777 "$home"
trap 'rm -rf "$home"' EXIT
unset QT_QPA_PLATFORM
# -ac: the display takes a client of another user.
xvfb-run -a -s "-ac" bash -c '
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$1" XDG_CONFIG_HOME="$1/config" XDG_DATA_HOME="$1/data" XDG_RUNTIME_DIR= "$0" & pid=$!
  xdotool search --sync --onlyvisible --name "^Vellicor$" >/dev/null
  sleep 2  # a box shown at start would be up by now
  windows=$(xdotool search --onlyvisible --name "." | wc -l)
  kill "$pid"; wait "$pid" || true
  if [ "$windows" -ne 1 ]; then echo "normal-user.sh: $windows windows at start, not 1" >&2; exit 1; fi
' "$program" "$home"
echo "normal-user.sh: the main window alone"
