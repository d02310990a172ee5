#!/usr/bin/env bash
# Measures pagescope's barcode reading and blank-page judgement on one core: a whole A4 page scanned at
# 300 dpi with eleven codes, a rule's area of it, and four scanned sheets judged blank or not, each
# figure the least of REPEAT runs; then the tool itself on that page and on a 200-page text PDF. Needs a
# build with -DSCINDEX_BUILD_BENCH=ON.
# Usage: scanbench.sh BUILD_DIR [REPEAT, default 5]
set -euo pipefail
build=${1:?build folder with bin/pagescope_makescans and bin/pagescope_scanbench}
repeat=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bin/pagescope_makescans" "$work"
taskset -c 0 "$build/bin/pagescope_scanbench" "$work/codes.pdf" "$work/sheets.pdf" "$repeat"
# The same through the tool, start-up and writing included: one page, layouts only, one thread.
for options in "" "-barcodes" "-blank"; do
    /usr/bin/time -f "pagescope $options: %e s wall" env PAGESCOPE_THREADS=1 PAGESCOPE_NO_IMAGES=1 taskset -c 0 \
        "$build/bin/pagescope" -htmlformat $options "$work/codes.pdf" "$work/out.xml"
done
# A text PDF: layouts alone against layouts with the blank verdict, all pages, one thread.
QT_QPA_PLATFORM=offscreen "$build/bin/pagescope_makeinvoices" "$work/text.pdf" 200
for options in "" "-blank"; do
    mkdir -p "$work/text" && rm -f "$work/text"/*
    /usr/bin/time -f "200-page text PDF, pagescope $options: %e s wall" env PAGESCOPE_THREADS=1 PAGESCOPE_NO_IMAGES=1 \
        taskset -c 0 "$build/bin/pagescope" -htmlformat $options "$work/text.pdf" "$work/text/out.xml"
done
