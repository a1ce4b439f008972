#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG. Run after editing
# packaging/icons/ve.orvanta.Orvanta.svg and commit the results; the
# package test checks they still match the SVG.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v rsvg-convert >/dev/null || scripts/deps.sh test
icons=packaging/icons
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}"
  rsvg-convert --width "$size" --height "$size" --format png \
    --output "$icons/${size}x${size}/ve.orvanta.Orvanta.png" "$icons/ve.orvanta.Orvanta.svg"
done
echo "rendered $icons/*/ve.orvanta.Orvanta.png"
