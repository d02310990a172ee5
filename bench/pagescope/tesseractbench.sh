#!/usr/bin/env bash
# Measures pagescope's OCR against the tesseract command on the same input, side by side in one go, on a
# generated 200 dpi scan of invoices (layouts only, as the split asks for them):
#   zone OCR:       pagescope -ocr auto -ocr-area X,Y,W,H on ZONE_PAGES pages, against tesseract run once
#                   per crop of that zone out of each page's image (cut beforehand, at the scan's resolution);
#   whole-page OCR: pagescope -ocr always on PAGES pages, against tesseract once per page image (the
#                   scan's own JPEGs, taken out beforehand);
# each on one core (tesseract one after another) and on all cores (one tesseract per core at a time).
# tesseract runs with OMP_THREAD_LIMIT=1, as it is meant to be run several at once and as it runs fastest
# on one core. With a second build folder, its pagescope (say, main's) is measured in the same rounds.
# Wall and CPU (user + system) are the best of REPEAT rounds, since a shared machine only ever adds
# time; memory is the largest resident size of any one process, the most over the rounds. Words read is
# how many of the words that OCR read are words of the page, counted against the text PDF of the same
# invoices.
# Needs a build with -DSCINDEX_BUILD_BENCH=ON, and tesseract, pdftoppm and pdfimages on the PATH.
# Usage: tesseractbench.sh BUILD_DIR [OTHER_BUILD_DIR] [REPEAT, default 3]
set -euo pipefail
build=${1:?build folder with bin/pagescope and bin/pagescope_makeinvoices}
other=${2:-}
repeat=${3:-3}
for tool in tesseract pdftoppm pdfimages; do
    command -v "$tool" >/dev/null || { echo "tesseractbench: needs $tool" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
zone_pages=100
pages=$((2 * cores))
one_core_pages=10
dpi=200
QT_QPA_PLATFORM=offscreen "$build/bin/pagescope_makeinvoices" "$work/scan.pdf" "$zone_pages" "$dpi" 2>/dev/null
QT_QPA_PLATFORM=offscreen "$build/bin/pagescope_makeinvoices" "$work/text.pdf" "$zone_pages" 2>/dev/null
# The customer number's item grown by a rule's tolerance and a margin, in layout pixels (96 dpi), and the
# same zone in the scan's pixels.
zone=50,136,226,65
read -r cx cy cw ch < <(awk -v z="$zone" -v d="$dpi" 'BEGIN {
    split(z, a, ","); s = d / 96
    x = int(a[1] * s); y = int(a[2] * s); r = a[1] + a[3]; b = a[2] + a[4]
    w = int(r * s); if (w < r * s) w++; h = int(b * s); if (h < b * s) h++
    print x, y, w - x, h - y }')
mkdir "$work/crops" "$work/pages" "$work/truth"
pdftoppm -r "$dpi" -x "$cx" -y "$cy" -W "$cw" -H "$ch" -gray -png "$work/scan.pdf" "$work/crops/zone"
pdfimages -j -l "$pages" "$work/scan.pdf" "$work/pages/page"
PAGESCOPE_NO_IMAGES=1 "$build/bin/pagescope" -htmlformat "$work/text.pdf" "$work/truth/t.xml"

# The words of a layout, or of tesseract's text, one a line.
words() {
    case "$1" in
    *.htm) sed -n 's/.*">\(.*\)<\/span>/\1/p' "$1" | sed 's/&amp;/\&/g; s/&lt;/</g; s/&gt;/>/g' ;;
    *) cat "$1" ;;
    esac | tr -s ' \t' '\n\n' | grep -v '^$' || true
}
# Words read that are words of page k: "correct read" for pages 1..N of one run's outputs, given as a
# pattern with K for the page's number (zero-padded to 4 for layouts, 3 for tesseract's files).
wordsRead() {
    local pattern=$1 count=$2 k correct=0 read=0 file truth
    for ((k = 1; k <= count; k++)); do
        truth=$(printf '%s/truth/t_pg_%04d.htm' "$work" "$k")
        file=${pattern//K4/$(printf %04d "$k")}
        file=${file//K3/$(printf %03d "$k")}
        file=${file//J3/$(printf %03d $((k - 1)))}
        [ -f "$file" ] || continue
        read=$((read + $(words "$file" | wc -l)))
        correct=$((correct + $(comm -12 <(words "$truth" | sort) <(words "$file" | sort) | wc -l)))
    done
    echo "$correct $read"
}

# Runs a command under /usr/bin/time and appends "wall cpu maxrss_kb" to the named figures file.
timed() {
    local figures=$1
    shift
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time" >>"$work/$figures"
}
best() {
    awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 < c { c = $2 } $3 > m { m = $3 } END { printf "%s %s %.1f\n", w, c, m / 1024 }' "$work/$1"
}

tess_one() {
    local out=$1
    shift
    for f in "$@"; do
        OMP_THREAD_LIMIT=1 tesseract "$f" "$out/$(basename "${f%.*}")" 2>/dev/null
    done
}
export -f tess_one
tess_all() {
    local out=$1
    shift
    printf '%s\n' "$@" | OMP_THREAD_LIMIT=1 xargs -P "$cores" -I{} sh -c 'tesseract "$1" "$2/$(basename "${1%.*}")" 2>/dev/null' _ {} "$out"
}
export -f tess_all
export cores

builds=(new)
declare -A binOf=([new]="$build/bin")
if [ -n "$other" ]; then
    builds=(before new)
    binOf[before]="$other/bin"
fi
crops=("$work"/crops/zone-*.png)
pageImages=("$work"/pages/page-*.jpg)
oneCorePageImages=("${pageImages[@]:0:one_core_pages}")
for ((round = 0; round < repeat; round++)); do
    for b in "${builds[@]}"; do
        bin=${binOf[$b]}
        for run in zone1 zoneN page1 pageN; do
            rm -rf "$work/out-$b-$run" && mkdir "$work/out-$b-$run"
        done
        o=$work/out-$b
        timed "$b-zone1" env PAGESCOPE_NO_IMAGES=1 PAGESCOPE_THREADS=1 taskset -c 0 "$bin/pagescope" -htmlformat \
            -ocr auto -ocr-area "$zone" "$work/scan.pdf" "$o-zone1/s.xml"
        timed "$b-zoneN" env PAGESCOPE_NO_IMAGES=1 "$bin/pagescope" -htmlformat -ocr auto -ocr-area "$zone" \
            "$work/scan.pdf" "$o-zoneN/s.xml"
        timed "$b-page1" env PAGESCOPE_NO_IMAGES=1 PAGESCOPE_THREADS=1 taskset -c 0 "$bin/pagescope" -htmlformat \
            -f 1 -l "$one_core_pages" -ocr always "$work/scan.pdf" "$o-page1/s.xml"
        timed "$b-pageN" env PAGESCOPE_NO_IMAGES=1 "$bin/pagescope" -htmlformat -f 1 -l "$pages" -ocr always \
            "$work/scan.pdf" "$o-pageN/s.xml"
    done
    for run in zone1 zoneN page1 pageN; do
        rm -rf "$work/out-tess-$run" && mkdir "$work/out-tess-$run"
    done
    timed tess-zone1 taskset -c 0 bash -c 'tess_one "$@"' _ "$work/out-tess-zone1" "${crops[@]}"
    timed tess-zoneN bash -c 'tess_all "$@"' _ "$work/out-tess-zoneN" "${crops[@]}"
    timed tess-page1 taskset -c 0 bash -c 'tess_one "$@"' _ "$work/out-tess-page1" "${oneCorePageImages[@]}"
    timed tess-pageN bash -c 'tess_all "$@"' _ "$work/out-tess-pageN" "${pageImages[@]}"
done

printf 'scan: %d pages at %d dpi, zone %s (%dx%d pixels of the scan); %d cores\n' "$zone_pages" "$dpi" "$zone" "$cw" "$ch" "$cores"
printf '%-36s %-8s %8s %8s %8s %8s %8s %14s\n' "run" "program" "wall s" "cpu s" "MB" "wall x" "cpu x" "words correct"
row() {
    local label=$1 run=$2 count=$3 layouts=$4 tessFiles=$5 w c m tw tc tm b
    read -r tw tc tm < <(best "tess-$run")
    for b in "${builds[@]}"; do
        read -r w c m < <(best "$b-$run")
        read -r good all < <(wordsRead "$work/out-$b-$run/$layouts" "$count")
        printf '%-36s %-8s %8.2f %8.2f %8.1f %8.2f %8.2f %7d of %-5d\n' "$label" "$b" "$w" "$c" "$m" \
            "$(awk -v a="$w" -v b="$tw" 'BEGIN { print a / b }')" "$(awk -v a="$c" -v b="$tc" 'BEGIN { print a / b }')" \
            "$good" "$all"
    done
    read -r good all < <(wordsRead "$work/out-tess-$run/$tessFiles" "$count")
    printf '%-36s %-8s %8.2f %8.2f %8.1f %8s %8s %7d of %-5d\n' "$label" "tesseract" "$tw" "$tc" "$tm" "" "" "$good" "$all"
}
row "zone OCR, $zone_pages pages, 1 core" zone1 "$zone_pages" "s_pg_K4.htm" "zone-K3.txt"
row "zone OCR, $zone_pages pages, $cores cores" zoneN "$zone_pages" "s_pg_K4.htm" "zone-K3.txt"
row "whole-page OCR, $one_core_pages pages, 1 core" page1 "$one_core_pages" "s_pg_K4.htm" "page-J3.txt"
row "whole-page OCR, $pages pages, $cores cores" pageN "$pages" "s_pg_K4.htm" "page-J3.txt"
echo "targets: wall and cpu x at most 1.2, MB at most twice tesseract's"
