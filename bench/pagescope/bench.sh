#!/usr/bin/env bash
# Measures pagescope on the generated invoice run, side by side in one go:
#   1. the whole document (layouts and images) on one core and on eight cores;
#   2. the layouts alone on one core against pdftotext -bbox-layout on the same pages.
# CPU time is user + system time of the process; each figure is the best of REPEAT runs, since a
# shared machine only ever adds time. Needs a build with -DSCINDEX_BUILD_BENCH=ON.
# Usage: bench.sh BUILD_DIR [pages, default 1000] [REPEAT, default 3]
set -euo pipefail
build=${1:?build folder with bin/pagescope and bin/pagescope_makeinvoices}
pages=${2:-1000}
repeat=${3:-3}
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pdf="$work/invoices.pdf"
QT_QPA_PLATFORM=offscreen "$bin/pagescope_makeinvoices" "$pdf" "$pages"

# Prints "wall cpu" in seconds for the command: the least of each over the repeated runs.
measure() {
    local out="$work/out" i
    : >"$work/times"
    for ((i = 0; i < repeat; i++)); do
        rm -rf "$out" && mkdir "$out"
        /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
        cat "$work/time" >>"$work/times"
    done
    awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 + $3 < c { c = $2 + $3 } END { printf "%s %.2f\n", w, c }' "$work/times"
}

read -r one_wall one_cpu < <(measure env PAGESCOPE_THREADS=1 taskset -c 0 "$bin/pagescope" -htmlformat "$pdf" "$work/out/split.xml")
written=$(find "$work/out" -name 'split_pg_*' | wc -l)
read -r eight_wall eight_cpu < <(measure env PAGESCOPE_THREADS=8 taskset -c 0-7 "$bin/pagescope" -htmlformat "$pdf" "$work/out/split.xml")
read -r all_wall all_cpu < <(measure "$bin/pagescope" -htmlformat "$pdf" "$work/out/split.xml")
read -r layout_wall layout_cpu < <(measure env PAGESCOPE_THREADS=1 PAGESCOPE_NO_IMAGES=1 taskset -c 0 "$bin/pagescope" -htmlformat "$pdf" "$work/out/split.xml")
read -r ref_wall ref_cpu < <(measure taskset -c 0 pdftotext -bbox-layout "$pdf" "$work/out/bbox.html")

awk -v p="$pages" -v w="$written" -v ow="$one_wall" -v oc="$one_cpu" -v ew="$eight_wall" -v ec="$eight_cpu" \
    -v aw="$all_wall" -v ac="$all_cpu" -v n="$(nproc)" -v lw="$layout_wall" -v lc="$layout_cpu" -v rw="$ref_wall" -v rc="$ref_cpu" 'BEGIN {
    printf "pages: %d (files written by the one-core run: %d)\n", p, w
    printf "%-44s %8s %8s %10s\n", "run", "wall s", "cpu s", "cpu ms/pg"
    printf "%-44s %8.2f %8.2f %10.1f\n", "pagescope, layouts + images, 1 core", ow, oc, 1000 * oc / p
    printf "%-44s %8.2f %8.2f %10.1f\n", "pagescope, layouts + images, 8 cores", ew, ec, 1000 * ec / p
    printf "%-44s %8.2f %8.2f %10.1f\n", "pagescope, layouts + images, all " n " cores", aw, ac, 1000 * ac / p
    printf "%-44s %8.2f %8.2f %10.1f\n", "pagescope, layouts only, 1 core", lw, lc, 1000 * lc / p
    printf "%-44s %8.2f %8.2f %10.1f\n", "pdftotext -bbox-layout, 1 core", rw, rc, 1000 * rc / p
    printf "speed-up with 8 cores (wall): %.2fx (target >= 6x)\n", ow / ew
    printf "CPU per page on one core: %.1f ms (target <= 30 ms)\n", 1000 * oc / p
    printf "layouts against pdftotext -bbox-layout (wall, one core): %.2fx (target <= 1.0x)\n", lw / rw
}'
