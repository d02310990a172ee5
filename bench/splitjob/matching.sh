#!/usr/bin/env bash
# What near and anywhere matching cost a split: the CPU (user + system, the tools included) of
# `scindex split --dry-run` on an invoice run of PAGES pages (default 12,000) with the key found by
# exact position, near its right edge, and anywhere by its label, the median of RUNS runs each.
# Usage: matching.sh [BUILD_DIR] [RUNS] [PAGES]     (BUILD_DIR configured with -DSCINDEX_BUILD_BENCH=ON)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-3}
pages=${3:-12000}
bin=$build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/matching-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/suggest_bench" generate "$work" "$pages" >/dev/null
# The key's item, as the first suggestion over the first pages gives it.
read -r at box < <("$bin/scindex" suggest --pages 40 --json "$work/run.pdf" | python3 -c '
import json, sys
c = json.load(sys.stdin)["candidates"][0]
print("%d,%d %d,%d" % (c["left"], c["top"], c["width"], c["height"]))')
label=$("$bin/scindex" suggest --pages 40 --json "$work/run.pdf" | python3 -c '
import json, sys
for c in json.load(sys.stdin)["candidates"]:
    if c["match"] == "anywhere":
        print(c["pattern"]); break')
[ -n "$label" ] || label='Invoice No:\s*(\S+)'
echo "key at $at, box $box; anywhere pattern $label"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# cpu NAME ARGS...: the median CPU seconds of a dry run with ARGS, and its outputs.
declare -A cpu
run_case() {
    local name=$1 r t documents
    shift
    local times=()
    for ((r = 1; r <= runs; r++)); do
        rm -rf "$work/out"
        t=$({ /usr/bin/time -f '%U %S' "$bin/scindex" split "$@" --dry-run --quiet --output "$work/out" \
            "$work/run.pdf" >"$work/plan.txt"; } 2>&1 | tail -n 1 | awk '{ print $1 + $2 }')
        times+=("$t")
    done
    documents=$(grep -c $'^\t' "$work/plan.txt" || true)
    cpu[$name]=$(printf '%s\n' "${times[@]}" | median)
    printf '| %s | %s | %.2f | %s |\n' "$name" "$documents" "${cpu[$name]}" "${times[*]}"
}

echo
echo "| rule | documents | CPU s (median) | runs |"
echo "|---|---:|---:|---|"
run_case exact --at "$at"
run_case near --at "$at" --box "$box" --match near --align right --tolerance 4
run_case anywhere --match anywhere --pattern "$label"
echo
for name in near anywhere; do
    printf '%s over exact: %+.1f %% (target <= +10 %%)\n' "$name" \
        "$(echo "(${cpu[$name]} / ${cpu[exact]} - 1) * 100" | bc -l)"
done
