#!/usr/bin/env bash
# Drags out of the real program on a virtual X display, with xdotool: a file of
# the list dropped on the program's own window is refused; the file and a folder
# of the tree dropped on another program's window arrive as paths in the run's
# temporary folder, extracted only then. Skips (77) without xvfb-run or xdotool.
# Usage: drag-flow.sh PATH/TO/vellicor PATH/TO/drop-target
set -euo pipefail
# mkfs.fat is in /usr/sbin, outside a normal user's PATH.
export PATH="$PATH:/usr/sbin:/sbin"
program="$1"
target="$2"
command -v xvfb-run >/dev/null && command -v xdotool >/dev/null || { echo "needs xvfb-run and xdotool"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" TMPDIR="$work/tmp" MTOOLS_SKIP_CHECK=1
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR" "$work/src"
echo "first file" > "$work/src/readme.txt"
echo "a document" > "$work/src/report.doc"
image="$work/drag.img"
mkfs.fat -C -n DRAG "$image" 1440 >/dev/null
mcopy -i "$image" "$work/src/readme.txt" ::/
mmd -i "$image" ::/docs
mcopy -i "$image" "$work/src/report.doc" ::/docs/

cat > "$work/drive.sh" <<INNER
set -euo pipefail
"$target" > "$work/dropped.txt" &
until xdotool search --onlyvisible --name '^DropTarget$' >/dev/null 2>&1; do sleep 0.2; done
"$program" "$image" &
pid=\$!
for i in \$(seq 300); do
  wid=\$(xdotool search --onlyvisible --name '^Vellicor - ' 2>/dev/null | head -1 || true)
  [ -n "\$wid" ] && break
  sleep 0.2
done
xdotool windowmove --sync "\$wid" 0 0
# The drop target stands at x 700; the first window may be wider than that.
xdotool windowsize --sync "\$wid" 680 500
sleep 1
# Presses on x y, moves in small steps and releases over tx ty.
drag() {
  xdotool mousemove "\$1" "\$2" click 1; sleep 0.3
  xdotool mousedown 1; sleep 0.2
  for i in \$(seq 10); do xdotool mousemove_relative 3 3; sleep 0.05; done
  xdotool mousemove "\$3" "\$4"; sleep 0.3
  xdotool mousemove "\$((\$3 + 5))" "\$((\$4 + 5))"; sleep 0.3
  xdotool mouseup 1; sleep 1
}
# The list in Details style: "docs" then "readme.txt"; the tree: "/" then "docs".
drag 320 95 400 300
ls -A "\$TMPDIR/\\\$Vellicor\\\$"/* > "$work/after-self-drop.txt" 2>/dev/null || true
drag 320 95 850 150
drag 77 96 850 150
# Had the window taken its own drop, it would try the copy as an image.
if xdotool search --onlyvisible --name '^Cannot open the file$' >/dev/null; then echo "FAIL: own drop accepted"; fi
# Ended by a signal, the program still removes its temporary folder.
kill -TERM \$pid
wait \$pid || true
INNER
timeout 120 xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/drive.sh" | tee "$work/drive.log"

fail=0
grep -q FAIL "$work/drive.log" && fail=1
[ ! -s "$work/after-self-drop.txt" ] || { echo "FAIL: extracted for a drop on the own window"; fail=1; }
urls=$(grep '^URL ' "$work/dropped.txt" | sed 's/^URL //')
[ "$(echo "$urls" | grep -c .)" = 2 ] || { echo "FAIL: dropped: $(cat "$work/dropped.txt")"; fail=1; }
while read -r path; do
  case "$path" in "$TMPDIR/\$Vellicor\$/"*) ;; *) echo "FAIL: $path outside the temporary folder"; fail=1 ;; esac
done <<<"$urls"
file=$(echo "$urls" | grep 'readme.txt$' || true)
folder=$(echo "$urls" | grep '/docs$' || true)
[ -n "$file" ] && [ -n "$folder" ] || { echo "FAIL: expected readme.txt and docs"; fail=1; }
[ -z "$(ls -A "$TMPDIR/\$Vellicor\$" 2>/dev/null)" ] || { echo "FAIL: temporary folder left"; ls -R "$TMPDIR"; fail=1; }
exit $fail
