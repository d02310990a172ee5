#!/usr/bin/env bash
# Times `scindex suggest` on a 1000-page invoice run against extracting the same layouts alone
# (pagescope -f 1 -l N with PAGESCOPE_NO_IMAGES=1, as the suggestion runs it), in the same run, and
# the same for 10 pages of 5,000 items each; shows what it says of 2 pages of 20,000 items each; then
# the search alone, apart from reading the files, and the search over made-up pages of growing item
# counts. Prints the median of RUNS runs. CORES=N runs both on the first N cores only, as on a
# smaller machine.
# Usage: run.sh [BUILD_DIR] [RUNS] [PAGES]     (BUILD_DIR configured with -DSCINDEX_BUILD_BENCH=ON)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-5}
pages=${3:-1000}
bin=$build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/suggest-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/suggest_bench" generate "$work" "$pages"

now() { date +%s.%N; }
on_cores=()
if [ -n "${CORES:-}" ]; then
    on_cores=(taskset -c "0-$((CORES - 1))")
fi
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# run_case NAME PDF N: the median wall time of the layouts alone and of the suggestion, and their ratio.
run_case() {
    local name=$1 pdf=$2 n=$3 alone=() suggest=() r start end
    for ((r = 1; r <= runs; r++)); do
        rm -rf "$work/layouts" && mkdir "$work/layouts"
        start=$(now)
        PAGESCOPE_NO_IMAGES=1 "${on_cores[@]}" "$bin/pagescope" -htmlformat -f 1 -l "$n" "$pdf" "$work/layouts/suggest.xml" >/dev/null
        end=$(now)
        alone+=("$(echo "$end - $start" | bc)")

        start=$(now)
        "${on_cores[@]}" "$bin/scindex" suggest --json "$pdf" >"$work/suggest.json"
        end=$(now)
        suggest+=("$(echo "$end - $start" | bc)")
    done
    local a s
    a=$(printf '%s\n' "${alone[@]}" | median)
    s=$(printf '%s\n' "${suggest[@]}" | median)
    printf '| %s | %.3f | %.3f | %.2f |\n' "$name" "$a" "$s" "$(echo "$s / $a" | bc -l)"
    echo "  runs: layouts alone ${alone[*]} / scindex suggest ${suggest[*]}"
}

echo
echo "| case | layouts alone s | scindex suggest s | suggest / layouts (target <= 1.5) |"
echo "|---|---:|---:|---:|"
run_case "$pages pages of invoices" "$work/run.pdf" "$pages"
run_case "10 pages of 5,000 items" "$work/dense.pdf" 10
echo
start=$(now)
"$bin/scindex" suggest "$work/huge.pdf" >/dev/null 2>"$work/huge.err" || true
end=$(now)
printf '2 pages of 20,000 items: %.1f s, %s\n' "$(echo "$end - $start" | bc)" "$(head -n 1 "$work/huge.err")"
echo
"$bin/suggest_bench" score "$work/run.pdf"
"$bin/suggest_bench" score "$work/dense.pdf"
echo
"$bin/suggest_bench" linear
