#!/usr/bin/env bash
# Measures pagescope's layouts alone against pdftotext -bbox-layout (poppler's own text tool) on dense
# manuals, on one core: the bash(1) manual page typeset twice by groff's PDF driver at bench time, and
# the Texinfo (pdfTeX) manual of libtasn1 where Debian's libtasn1-doc has put it. CPU time is user +
# system time, whole processes, start-up included; each figure is the best of REPEAT measurements of
# RUNS runs each, since /usr/bin/time counts in hundredths. Needs groff (scripts/install-deps.sh).
# Usage: manualbench.sh BUILD_DIR [REPEAT, default 3] [RUNS, default 5]
set -euo pipefail
build=${1:?build folder with bin/pagescope}
repeat=${2:-3}
runs=${3:-5}
tool="$build/bin/pagescope"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
manuals=()
bash_page=$(man -w bash)
{ zcat -f "$bash_page"; zcat -f "$bash_page"; } | groff -Tpdf -man -rLL=7.5i -rPO=0.5i >"$work/bash-manual.pdf" 2>/dev/null
manuals+=("$work/bash-manual.pdf")
texinfo=/usr/share/doc/libtasn1-doc/libtasn1.pdf
[ -f "$texinfo" ] && manuals+=("$texinfo")

# Prints the CPU seconds of one run of the command: the least over the repeated measurements.
measure() {
    local i best=""
    for ((i = 0; i < repeat; i++)); do
        rm -rf "$work/out" && mkdir "$work/out"
        /usr/bin/time -f '%U %S' -o "$work/time" taskset -c 0 sh -c \
            'n=$1; shift; while [ "$n" -gt 0 ]; do "$@" >/dev/null 2>&1 || exit 1; n=$((n - 1)); done' sh "$runs" "$@"
        best=$(awk -v b="$best" -v r="$runs" '{ c = ($1 + $2) / r; if (b == "" || c < b) b = c; printf "%.4f", b }' "$work/time")
    done
    echo "$best"
}

printf '%-28s %6s %14s %14s %8s\n' "manual" "pages" "pagescope s" "pdftotext s" "ratio"
for pdf in "${manuals[@]}"; do
    pages=$(pdfinfo "$pdf" | awk '/^Pages:/ { print $2 }')
    ours=$(measure env PAGESCOPE_THREADS=1 PAGESCOPE_NO_IMAGES=1 "$tool" -htmlformat "$pdf" "$work/out/split.xml")
    theirs=$(measure pdftotext -bbox-layout "$pdf" "$work/out/bbox.html")
    awk -v n="$(basename "$pdf")" -v p="$pages" -v a="$ours" -v b="$theirs" \
        'BEGIN { printf "%-28s %6d %14.3f %14.3f %7.2fx\n", n, p, a, b, a / b }'
done
echo "target: pagescope at most 1.0x the CPU time of pdftotext -bbox-layout"
