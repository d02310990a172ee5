#!/usr/bin/env bash
# Renders resources/src/*.svg into resources/icons/ and draws a contact sheet to look them over.
# The rendered images are committed, so only a change to a source needs this.
#   scripts/render-icons.sh [sheet.png]     (default /tmp/contact-sheet.png)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SCINDEX_ICONS_BUILD:-$root/build-icons}"
sheet="${1:-/tmp/contact-sheet.png}"

cmake -S "$root/resources/generator" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target scindex-icons

# No display is needed to draw images.
export QT_QPA_PLATFORM=offscreen
"$build/scindex-icons" render "$root/resources/src" "$root/resources/icons"
"$build/scindex-icons" sheet "$root/resources/icons" "$sheet"
