#!/usr/bin/env bash
# Measures pagescope's layouts (what a split job runs) side by side in one go:
#   1. peak memory and CPU per page at 1,000, 12,000, 48,000 and 200,000 invoice pages, all cores, the
#      layouts to one stream (-stream) and, up to 48,000 pages, to a file per page;
#   2. CPU and wall on 1, 2, 4, 8 threads and all cores, 4,000 pages, against one thread;
#   3. an AES-256 file (no user password) against the same file unencrypted, 1 and 1,000 pages.
# The inputs are drawn at bench time (the 200,000 pages take a few minutes); INPUTS=folder keeps them
# there for the next run. BASELINE=path/to/pagescope runs another build on every row too, beside this
# one (its figures above 12,000 pages are left out: its memory grows with the pages). CPU is user + system time of the process, peak memory its largest resident set; each figure is
# the best of REPEAT runs, since a shared machine only ever adds time. Needs -DSCINDEX_BUILD_BENCH=ON.
# Usage: scalebench.sh BUILD_DIR [REPEAT, default 1] [SIZES, default "1000 12000 48000 200000"]
set -euo pipefail
build=${1:?build folder with bin/pagescope and bin/pagescope_makeinvoices}
repeat=${2:-1}
sizes=${3:-1000 12000 48000 200000}
bin="$build/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
inputs=${INPUTS:-$work}
mkdir -p "$inputs"
tools=("$bin/pagescope")
names=(this)
[ -n "${BASELINE:-}" ] && { tools+=("$BASELINE"); names+=(baseline); }

invoices() {
    local pdf="$inputs/invoices-$1.pdf"
    [ -s "$pdf" ] || QT_QPA_PLATFORM=offscreen "$bin/pagescope_makeinvoices" "$pdf" "$1" 2>/dev/null
    echo "$pdf"
}

# Prints "wall cpu peak_MB" for the command: the least of each over the repeated runs.
measure() {
    local i
    : >"$work/times"
    for ((i = 0; i < repeat; i++)); do
        rm -rf "$work/out" && mkdir "$work/out"
        /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
        cat "$work/time" >>"$work/times"
    done
    awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 + $3 < c { c = $2 + $3 } NR == 1 || $4 < m { m = $4 }
        END { printf "%s %.2f %.0f\n", w, c, m / 1024 }' "$work/times"
}

row() { printf "%-12s %-34s %8s %8s %9s %9s\n" "$@"; }

echo "== memory and CPU per page, all $(nproc) cores"
row tool run "wall s" "cpu s" "ms/page" "peak MB"
for pages in $sizes; do
    pdf=$(invoices "$pages")
    for t in "${!tools[@]}"; do
        tool=${tools[$t]} name=${names[$t]}
        if "$tool" --help | grep -q -- -stream; then
            read -r w c m < <(measure "$tool" -htmlformat -stream "$pdf" "$work/out/layouts")
            row "$name" "$pages pages, -stream" "$w" "$c" "$(awk -v c="$c" -v p="$pages" 'BEGIN { printf "%.2f", 1000 * c / p }')" "$m"
            echo "$name $pages $c" >>"$work/perpage"
        fi
        # The file-per-page runs stop at 48,000 pages (200,000 files), the baseline's at 12,000 (about
        # 50 KB a page on all cores).
        if [ "$pages" -le 48000 ] && { [ "$name" = this ] || [ "$pages" -le 12000 ]; }; then
            read -r w c m < <(measure env PAGESCOPE_NO_IMAGES=1 "$tool" -htmlformat "$pdf" "$work/out/split.xml")
            row "$name" "$pages pages, a file per page" "$w" "$c" "$(awk -v c="$c" -v p="$pages" 'BEGIN { printf "%.2f", 1000 * c / p }')" "$m"
        fi
    done
done
[ -s "$work/perpage" ] && awk '{ if (!($1 in first)) { first[$1] = $3 / $2 } last[$1] = $3 / $2; size[$1] = $2 }
    END { for (t in first) printf "%s: CPU per page at %d pages against the smallest: %.2fx (target <= 1.2x)\n", t, size[t], last[t] / first[t] }' "$work/perpage"

echo
echo "== threads, 4000 pages"
pdf=$(invoices 4000)
row tool threads "wall s" "cpu s" "cpu/1" "wall 1/N"
for t in "${!tools[@]}"; do
    tool=${tools[$t]} name=${names[$t]}
    run=(-stream "$pdf" "$work/out/layouts")
    "$tool" --help | grep -q -- -stream || run=("$pdf" "$work/out/split.xml")
    for threads in 1 2 4 8 "$(nproc)"; do
        read -r w c m < <(measure env PAGESCOPE_NO_IMAGES=1 PAGESCOPE_THREADS="$threads" "$tool" -htmlformat "${run[@]}")
        [ "$threads" = 1 ] && { one_w=$w; one_c=$c; }
        row "$name" "$threads" "$w" "$c" "$(awk -v a="$c" -v b="$one_c" 'BEGIN { printf "%.2fx", a / b }')" \
            "$(awk -v a="$one_w" -v b="$w" 'BEGIN { printf "%.2fx", a / b }')"
    done
done
echo "targets: cpu/1 <= 1.25x; wall 1/N >= 0.8 N up to 8 threads"

echo
echo "== AES-256 (empty user password) against the same file unencrypted, all cores; the 1-page file 20 runs in a row"
row tool input "wall s" "cpu s" "enc/plain" ""
# Runs the command after the count that many times in a row.
times() {
    local n=$1 i
    shift
    for ((i = 0; i < n; i++)); do "$@" >/dev/null; done
}
export -f times
for pages in 1 1000; do
    runs=1
    [ "$pages" = 1 ] && runs=20
    plain=$(invoices "$pages")
    encrypted="$inputs/invoices-$pages-aes256.pdf"
    [ -s "$encrypted" ] || qpdf --encrypt "" owner 256 -- "$plain" "$encrypted"
    for t in "${!tools[@]}"; do
        tool=${tools[$t]} name=${names[$t]}
        read -r pw pc pm < <(measure env PAGESCOPE_NO_IMAGES=1 bash -c 'times "$@"' _ "$runs" "$tool" -htmlformat "$plain" "$work/out/split.xml")
        read -r ew ec em < <(measure env PAGESCOPE_NO_IMAGES=1 bash -c 'times "$@"' _ "$runs" "$tool" -htmlformat "$encrypted" "$work/out/split.xml")
        row "$name" "$pages pages, plain" "$pw" "$pc" "" ""
        row "$name" "$pages pages, AES-256" "$ew" "$ec" "$(awk -v a="$ec" -v b="$pc" 'BEGIN { printf "%.2fx", a / b }')" ""
    done
done
echo "target: enc/plain <= 1.2x"
