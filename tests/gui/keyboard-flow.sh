#!/usr/bin/env bash
# The desktop program driven by keyboard and menus only, on a virtual X display:
# File > Open (Ctrl+O), type the image's path, select all (Ctrl+A), Image >
# Extract To..., type a destination that does not exist, confirm it, and check
# that the files land with their dates. Skips (77) without xvfb-run or xdotool.
# Usage: keyboard-flow.sh PATH/TO/vellicor
set -euo pipefail
# mkfs.fat is in /usr/sbin, outside a normal user's PATH.
export PATH="$PATH:/usr/sbin:/sbin"
program="$1"
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || { echo "needs xvfb-run and xdotool"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TZ=UTC HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" MTOOLS_SKIP_CHECK=1
# No drives: the Image menu holds only the image's own commands.
export VELLICOR_SYSFS_ROOT="$work/sys"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR" "$work/src/docs" "$VELLICOR_SYSFS_ROOT/block"
echo "first file" > "$work/src/readme.txt"
echo "a document" > "$work/src/docs/report.doc"
touch -d '2004-05-06 07:08:10' "$work/src/readme.txt"
touch -d '2011-12-13 14:15:16' "$work/src/docs/report.doc"
image="$work/flow.img"
mkfs.fat -C -n FLOW "$image" 1440 >/dev/null
mcopy -m -i "$image" "$work/src/readme.txt" ::/
mmd -i "$image" ::/docs
mcopy -m -i "$image" "$work/src/docs/report.doc" ::/docs/
destination="$work/out/extracted"

cat > "$work/drive.sh" <<INNER
set -euo pipefail
# Waits for a window by its exact title and gives it the keyboard (there is no
# window manager to do that).
# A search may meet a window that is going away: such a try is repeated.
focus() {
  local id
  for i in \$(seq 300); do
    id=\$(xdotool search --onlyvisible --name "\$1" 2>/dev/null | head -1 || true)
    if [ -n "\$id" ] && xdotool windowfocus --sync "\$id" 2>/dev/null; then
      sleep 0.3
      return 0
    fi
    sleep 0.2
  done
  echo "FAIL: no window named \$1" >&2
  return 1
}
"$program" &
pid=\$!
focus '^Vellicor$'
xdotool key ctrl+o
focus '^Open disk image'
xdotool type --delay 5 "$image"
xdotool key Return
focus '^Vellicor - '
xdotool key ctrl+a
xdotool key alt+i Up Up Return   # Extract To..., above Image Properties... at the end
focus '^Extract$'
xdotool key alt+x ctrl+a
xdotool type --delay 5 "$destination"
xdotool key Return
focus '^Vellicor$'     # "Folder ... does not exist. Do you want to create it?"
xdotool key Return
for i in \$(seq 300); do [ -f "$destination/docs/report.doc" ] && break; sleep 0.1; done
sleep 0.5
focus '^Vellicor - '
xdotool key alt+f x
wait \$pid
INNER
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/drive.sh"

fail=0
check() {  # file, expected modification time
  local got
  got=$(date -u -r "$1" '+%Y-%m-%d %H:%M:%S' 2>/dev/null || echo missing)
  if [ "$got" != "$2" ]; then echo "FAIL: $1: $got, expected $2"; fail=1; fi
}
check "$destination/readme.txt" "2004-05-06 07:08:10"
check "$destination/docs/report.doc" "2011-12-13 14:15:16"
cmp -s "$destination/readme.txt" "$work/src/readme.txt" || { echo "FAIL: readme.txt differs"; fail=1; }
# The run's temporary folder went with it.
[ -z "$(ls -A "$TMPDIR/\$Vellicor\$" 2>/dev/null)" ] || { echo "FAIL: temporary folder left"; ls -R "$TMPDIR"; fail=1; }
exit $fail
