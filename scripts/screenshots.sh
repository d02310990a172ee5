#!/usr/bin/env bash
# Grabs the main window, the About and Preview dialogs and the rule editor, in the default and a dark
# palette and under a dark style sheet, at 1x and at QT_SCALE_FACTOR=2 (into 2x/), on a virtual X screen:
# scripts/screenshots.sh [build folder] [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-/tmp/scindex-screenshots}
mkdir -p "$out" "$out/2x"
cmake --build "$build" --target scindex_screenshots scindex
files=(/home/user/Documents/invoices-2026.pdf "/home/user/Documents/payslips december.pdf" /home/user/Scans/statements.pdf)
xvfb-run -a -s '-screen 0 1280x1024x24' "$build/bin/scindex_screenshots" "$out" "${files[@]}"
QT_SCALE_FACTOR=2 xvfb-run -a -s '-screen 0 2560x2048x24' "$build/bin/scindex_screenshots" "$out/2x" "${files[@]}"
ls "$out" "$out/2x"
