#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR and checks the tree: exactly the
# files of installed-files.txt, the programs answer --help or --version, and the
# desktop entry, metainfo and manual pages pass their validators where these are
# installed (scripts/setup.sh package).
# Usage: install-tree.sh BUILD_DIR GUI(ON|OFF)
set -euo pipefail
build=$1
gui=$2
here=$(cd "$(dirname "$0")" && pwd)
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
prefix=/usr

DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" >/dev/null
root="$dest$prefix"

expected=$(grep -v '^#' "$here/installed-files.txt" | while read -r first rest; do
  if [ "$first" != gui ]; then echo "$first"; elif [ "$gui" = ON ]; then echo "$rest"; fi
done | sort)
actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [ "$expected" != "$actual" ]; then
  echo "install-tree.sh: the installed files differ from installed-files.txt (< expected, > installed):" >&2
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  exit 1
fi
# Nothing outside the prefix.
outside=$(cd "$dest" && find . -mindepth 1 -maxdepth 1 ! -name "${prefix#/}")
[ -z "$outside" ] || { echo "install-tree.sh: installed outside $prefix: $outside" >&2; exit 1; }

"$root/bin/vellicor-cli" --help >/dev/null
if [ "$gui" = ON ]; then
  out=$("$root/bin/vellicor" --version)
  case "$out" in "vellicor "[0-9]*) ;; *) echo "install-tree.sh: vellicor --version said '$out'" >&2; exit 1 ;; esac
  "$root/bin/vellicor" --help | grep -q '^Usage: vellicor'
fi

status=0
skipped=()
if [ "$gui" = ON ]; then
  # The MIME package gives floppy images a type the desktop entry opens.
  if command -v update-mime-database >/dev/null && [ -f /usr/share/mime/packages/freedesktop.org.xml ]; then
    mime="$dest/mime-check/mime"
    mkdir -p "$mime/packages"
    cp /usr/share/mime/packages/freedesktop.org.xml "$root/share/mime/packages/org.vellicor.Vellicor.xml" "$mime/packages/"
    update-mime-database "$mime" >/dev/null 2>&1
    listed=$(sed -n 's/^MimeType=//p' "$root/share/applications/org.vellicor.Vellicor.desktop")
    # One main category, so menus show the program in one place.
    mains=$(sed -n 's/^Categories=//p' "$root/share/applications/org.vellicor.Vellicor.desktop" | tr ';' '\n' |
      grep -cxE 'AudioVideo|Audio|Video|Development|Education|Game|Graphics|Network|Office|Science|Settings|System|Utility')
    [ "$mains" -eq 1 ] || { echo "install-tree.sh: $mains main categories in the desktop entry" >&2; status=1; }
    for ext in ima vfd flp img iso; do
      type=$(awk -F: -v g="*.$ext" '$3 == g { print $2; exit }' "$mime/globs2")
      case ";$listed" in *";$type;"*) ;; *)
        echo "install-tree.sh: *.$ext is '${type:-unknown}', which the desktop entry does not list" >&2; status=1 ;;
      esac
    done
    rm -rf "$dest/mime-check"
  else
    skipped+=(update-mime-database)
  fi
  if command -v desktop-file-validate >/dev/null; then
    # Hints are not faults; errors and warnings are.
    said=$(desktop-file-validate "$root/share/applications/org.vellicor.Vellicor.desktop" 2>&1 || true)
    faults=$(grep -v ': hint: ' <<<"$said" || true)
    [ -z "$faults" ] || { echo "$faults" >&2; status=1; }
  else
    skipped+=(desktop-file-validate)
  fi
  if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/share/metainfo/org.vellicor.Vellicor.metainfo.xml" >/dev/null || {
      appstreamcli validate --no-net "$root/share/metainfo/org.vellicor.Vellicor.metainfo.xml" >&2; status=1; }
  else
    skipped+=(appstreamcli)
  fi
fi
if command -v man >/dev/null; then
  for page in "$root"/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "install-tree.sh: $(basename "$page"): $warnings" >&2; status=1; }
  done
else
  skipped+=(man)
fi
[ ${#skipped[@]} -eq 0 ] || echo "install-tree.sh: not installed, not checked: ${skipped[*]} (scripts/setup.sh package)"
exit $status
