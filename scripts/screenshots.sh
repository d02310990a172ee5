#!/usr/bin/env bash
# Grabs the main window and the About dialog, in the default and a dark palette, on a virtual X
# screen: scripts/screenshots.sh [build folder] [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-/tmp/scindex-screenshots}
mkdir -p "$out"
cmake --build "$build" --target scindex_screenshots
xvfb-run -a -s '-screen 0 1280x1024x24' "$build/bin/scindex_screenshots" "$out" \
    /home/user/Documents/invoices-2026.pdf "/home/user/Documents/payslips december.pdf" /home/user/Scans/statements.pdf
ls "$out"
