#!/usr/bin/env bash
# Times `scindex split --separators blank` on a 1,000-page text PDF against the layout extraction
# alone (pagescope, layouts only, as the split runs it), and pagescope -blank alone. Prints the
# median of RUNS runs of each and the ratios.
# Usage: separators.sh [BUILD_DIR] [RUNS] [PAGES]   (BUILD_DIR configured with -DSCINDEX_BUILD_BENCH=ON)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-5}
pages=${3:-1000}
bin=$build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/separators-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

QT_QPA_PLATFORM=offscreen "$bin/pagescope_makeinvoices" "$work/text.pdf" "$pages" >/dev/null

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
timed() {
    local start end
    start=$(now)
    "$@" >/dev/null 2>&1
    end=$(now)
    echo "$end - $start" | bc -l
}

layouts() {
    rm -rf "$work/l" && mkdir "$work/l"
    PAGESCOPE_NO_IMAGES=1 "$bin/pagescope" -htmlformat "$work/text.pdf" "$work/l/split.xml"
}
blank() {
    rm -rf "$work/b" && mkdir "$work/b"
    PAGESCOPE_NO_IMAGES=1 "$bin/pagescope" -htmlformat -blank "$work/text.pdf" "$work/b/split.xml"
}
dryrun() { "$bin/scindex" split --separators blank --dry-run --quiet --output "$work/dry" "$work/text.pdf"; }
split() {
    rm -rf "$work/out"
    "$bin/scindex" split --separators blank --quiet --output "$work/out" "$work/text.pdf"
}

for case in layouts blank dryrun split; do
    for _ in $(seq "$runs"); do timed "$case"; done | median >"$work/$case.time"
done
base=$(cat "$work/layouts.time")
printf '%-44s %8s %7s\n' "$pages pages, median of $runs" seconds ratio
for case in layouts blank dryrun split; do
    t=$(cat "$work/$case.time")
    case $case in
    layouts) what="layout extraction alone (pagescope)" ;;
    blank) what="pagescope -blank" ;;
    dryrun) what="scindex split --separators blank --dry-run" ;;
    split) what="scindex split --separators blank" ;;
    esac
    printf '%-44s %8.3f %7.2f\n' "$what" "$t" "$(echo "$t / $base" | bc -l)"
done
