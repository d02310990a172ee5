#!/usr/bin/env bash
# The content hash's share of a split: the payroll run of bin/makebenchpdf (12,000 pages by default),
# split by `scindex split` (which hashes the input twice), against bin/hashcost_bench hashing it twice
# alone. Prints the medians of ROUNDS runs and the hash's share of the job.
# Usage: bench/splitjob/hash.sh [build folder] [rounds, default 3] [pages, default 12000]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$root/build-bench}")"
rounds="${2:-3}"
pages="${3:-12000}"
bin="$build/bin"
for tool in scindex makebenchpdf hashcost_bench; do
    [ -x "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build with -DSCINDEX_BUILD_BENCH=ON" >&2; exit 2; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

pdf="$work/in.pdf"
"$bin/makebenchpdf" "$pdf" "$pages" --plan "$work/plan" "$work/out" >/dev/null
mkdir -p "$work/probe"
PAGESCOPE_NO_IMAGES=1 "$bin/pagescope" -htmlformat -f 1 -l 1 "$pdf" "$work/probe/p.xml"
at=$(sed -n 's/.*left:\([0-9]*\);top:\([0-9]*\);.*>Employee .*/\1,\2/p' "$work/probe/p_pg_0001.htm" | head -1)

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: >"$work/job"
: >"$work/hash"
for ((r = 1; r <= rounds; r++)); do
    rm -rf "$work/out"
    start=$EPOCHREALTIME
    "$bin/scindex" split --at "$at" --output "$work/out" --quiet "$pdf"
    end=$EPOCHREALTIME
    echo "$(echo "${end/./} - ${start/./}" | bc) / 1000" | bc -l >>"$work/job"
    "$bin/hashcost_bench" "$pdf" | sed -n 's/hash_ms=//p' >>"$work/hash"
done
job=$(median <"$work/job")
hash=$(median <"$work/hash")
printf 'pages=%d bytes=%d job_ms=%.0f two_hashes_ms=%.1f share=%.2f%%\n' "$pages" "$(stat -c %s "$pdf")" "$job" "$hash" \
    "$(echo "$hash * 100 / $job" | bc -l)"
