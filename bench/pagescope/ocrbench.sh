#!/usr/bin/env bash
# Measures pagescope's OCR, side by side in one go, layouts only (as the split asks for them):
#   1. zone OCR (-ocr auto -ocr-area) of a generated 100-page scan on one core and on eight cores,
#      beside the same scan without OCR;
#   2. whole-page OCR (-ocr always) of ten pages of that scan on one core;
#   3. a generated 1000-page text PDF with -ocr auto against no -ocr, on one core and on all cores.
# CPU time is user + system time of the process; each figure is the best of REPEAT runs, since a
# shared machine only ever adds time. Needs a build with -DSCINDEX_BUILD_BENCH=ON.
# Usage: ocrbench.sh BUILD_DIR [REPEAT, default 3]
set -euo pipefail
build=${1:?build folder with bin/pagescope and bin/pagescope_makeinvoices}
repeat=${2:-3}
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scan="$work/scan.pdf"
text="$work/text.pdf"
scan_pages=100
text_pages=1000
QT_QPA_PLATFORM=offscreen "$bin/pagescope_makeinvoices" "$scan" "$scan_pages" 200
QT_QPA_PLATFORM=offscreen "$bin/pagescope_makeinvoices" "$text" "$text_pages"
# The customer number's item grown by a rule's tolerance and a margin, in layout pixels.
zone=50,136,226,65

# Prints "wall cpu" in seconds for the command: the least of each over the repeated runs.
# TIMES_OVER, when set, replaces REPEAT: the text PDF runs are short, and a shared machine's noise
# needs more of them for a difference of a few per cent.
measure() {
    local out="$work/out" i
    : >"$work/times"
    for ((i = 0; i < ${TIMES_OVER:-$repeat}; i++)); do
        rm -rf "$out" && mkdir "$out"
        /usr/bin/time -f '%e %U %S' -o "$work/time" env PAGESCOPE_NO_IMAGES=1 "$@" >/dev/null 2>"$work/err" \
            || { cat "$work/err" >&2; exit 1; }
        cat "$work/time" >>"$work/times"
    done
    awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 + $3 < c { c = $2 + $3 } END { printf "%s %.2f\n", w, c }' "$work/times"
}
one=(env PAGESCOPE_THREADS=1 taskset -c 0 "$bin/pagescope" -htmlformat)
eight=(env PAGESCOPE_THREADS=8 taskset -c 0-7 "$bin/pagescope" -htmlformat)
all=("$bin/pagescope" -htmlformat)

read -r plain_wall plain_cpu < <(measure "${one[@]}" "$scan" "$work/out/split.xml")
read -r zone_wall zone_cpu < <(measure "${one[@]}" -ocr auto -ocr-area "$zone" "$scan" "$work/out/split.xml")
zone_text=$(sed -n 's/.*">\(.*\)<\/span>/\1/p' "$work/out/split_pg_0001.htm" | head -n 1)
read -r zone8_wall zone8_cpu < <(measure "${eight[@]}" -ocr auto -ocr-area "$zone" "$scan" "$work/out/split.xml")
read -r page_wall page_cpu < <(measure "${one[@]}" -f 1 -l 10 -ocr always "$scan" "$work/out/split.xml")
read -r page0_wall page0_cpu < <(measure "${one[@]}" -f 1 -l 10 "$scan" "$work/out/split.xml")
page_items=$(grep -c '<span' "$work/out/split_pg_0001.htm" || true)
read -r text_wall text_cpu < <(TIMES_OVER=$((3 * repeat)) measure "${one[@]}" "$text" "$work/out/split.xml")
read -r auto_wall auto_cpu < <(TIMES_OVER=$((3 * repeat)) measure "${one[@]}" -ocr auto "$text" "$work/out/split.xml")
read -r textall_wall textall_cpu < <(TIMES_OVER=$((3 * repeat)) measure "${all[@]}" "$text" "$work/out/split.xml")
read -r autoall_wall autoall_cpu < <(TIMES_OVER=$((3 * repeat)) measure "${all[@]}" -ocr auto "$text" "$work/out/split.xml")

awk -v sp="$scan_pages" -v tp="$text_pages" -v zt="$zone_text" -v pw="$plain_wall" -v pc="$plain_cpu" \
    -v zw="$zone_wall" -v zc="$zone_cpu" -v z8w="$zone8_wall" -v z8c="$zone8_cpu" -v gw="$page_wall" -v gc="$page_cpu" \
    -v g0w="$page0_wall" -v g0c="$page0_cpu" -v tw="$text_wall" -v tc="$text_cpu" -v aw="$auto_wall" -v ac="$auto_cpu" \
    -v taw="$textall_wall" -v tac="$textall_cpu" -v aaw="$autoall_wall" -v aac="$autoall_cpu" -v n="$(nproc)" 'BEGIN {
    printf "scan: %d pages at 200 dpi; zone OCR of page 1 read \"%s\"\n", sp, zt
    printf "%-52s %8s %8s %10s\n", "run (layouts only)", "wall s", "cpu s", "cpu ms/pg"
    printf "%-52s %8.2f %8.2f %10.1f\n", "scan, no OCR, 1 core", pw, pc, 1000 * pc / sp
    printf "%-52s %8.2f %8.2f %10.1f\n", "scan, zone OCR, 1 core", zw, zc, 1000 * zc / sp
    printf "%-52s %8.2f %8.2f %10.1f\n", "scan, zone OCR, 8 cores", z8w, z8c, 1000 * z8c / sp
    printf "%-52s %8.2f %8.2f %10.1f\n", "scan, 10 pages, no OCR, 1 core", g0w, g0c, 1000 * g0c / 10
    printf "%-52s %8.2f %8.2f %10.1f\n", "scan, 10 pages, whole-page OCR, 1 core", gw, gc, 1000 * gc / 10
    printf "%-52s %8.2f %8.2f %10.1f\n", "text PDF, no -ocr, 1 core", tw, tc, 1000 * tc / tp
    printf "%-52s %8.2f %8.2f %10.1f\n", "text PDF, -ocr auto, 1 core", aw, ac, 1000 * ac / tp
    printf "%-52s %8.2f %8.2f %10.1f\n", "text PDF, no -ocr, all " n " cores", taw, tac, 1000 * tac / tp
    printf "%-52s %8.2f %8.2f %10.1f\n", "text PDF, -ocr auto, all " n " cores", aaw, aac, 1000 * aac / tp
    printf "zone OCR per page, one core: %.1f ms CPU, %.1f ms of it OCR (target <= 80 ms)\n", 1000 * zc / sp, 1000 * (zc - pc) / sp
    printf "whole-page OCR per A4 page, one core: %.2f s wall (target <= 2 s)\n", gw / 10
    printf "100-page scan with zone OCR on 8 cores: %.2f s wall (target <= 15 s)\n", z8w
    printf "text PDF, -ocr auto against none: %+.1f %% CPU on one core, %+.1f %% wall on all cores (target within 5 %%)\n", 100 * (ac / tc - 1), 100 * (aaw / taw - 1)
}'
