#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG (data/icons/), for the
# hicolor theme and the window icon. Run after editing the SVG; the PNGs are kept
# in the repository so that building needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh icons
svg=data/icons/org.vellicor.Vellicor.svg
for size in 16 24 32 48 64 128 256; do
  out=data/icons/hicolor/${size}x${size}/apps/org.vellicor.Vellicor.png
  mkdir -p "$(dirname "$out")"
  rsvg-convert --width "$size" --height "$size" "$svg" -o "$out"
done
