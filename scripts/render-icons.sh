#!/usr/bin/env bash
# Renders the program's icon from resources/icons/abonix.svg at the sizes that
# are installed beside the hand-drawn 32-pixel picture (resources/icons/abonix.png).
# Needs rsvg-convert (Debian package librsvg2-bin); the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"
for size in 16 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" abonix.svg -o "sizes/abonix-$size.png"
done
