#!/usr/bin/env bash
# Renders sonvexa.svg into the PNG sizes that the program embeds and installs.
# Needs rsvg-convert (Debian: librsvg2-bin); run it after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 64 96 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png --output "sonvexa-$size.png" sonvexa.svg
done
