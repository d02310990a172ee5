#!/usr/bin/env bash
# docsmith against qpdf on a generated 1000-page file, side by side in one run: for each of 400
# ranges of 1 to 4 pages, one docsmith process writing the range (as the app runs it), one
# `qpdf --show-npages` (the cost of qpdf opening the file and reading its page count) and one
# `qpdf --empty --pages in.pdf R -- out.pdf`, interleaved so that load on the machine hits all
# three alike. Targets: docsmith per run <= 1.2 x qpdf's open and count, <= 0.5 x qpdf's range.
# docsmith's page count (-getinfo, once per file in the app) is timed alongside for reference.
# Runs on two inputs: a classic cross-reference table, and the same pages in object streams.
# Usage: bench/docsmith/bench.sh [build folder with bin/docsmith and bin/makebenchpdf] [ranges]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
count="${2:-400}"
docsmith="$build/bin/docsmith"
generator="$build/bin/makebenchpdf"
for tool in "$docsmith" "$generator"; do
    [ -x "$tool" ] || { echo "bench: $tool is missing; build with -DSCINDEX_BUILD_BENCH=ON" >&2; exit 2; }
done
command -v qpdf >/dev/null || { echo "bench: qpdf is missing; run scripts/install-deps.sh" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Ranges of 1 to 4 pages in a fixed pseudo-random pattern, as a payroll split gives them.
ranges=()
page=1
seed=7
while [ ${#ranges[@]} -lt "$count" ]; do
    seed=$(( (seed * 1103515245 + 12345) % 2147483648 ))
    length=$(( (seed / 65536) % 4 + 1 ))
    last=$(( page + length - 1 ))
    if [ "$last" -gt 1000 ]; then page=1; continue; fi
    if [ "$length" -eq 1 ]; then ranges+=("$page"); else ranges+=("$page-$last"); fi
    page=$(( last + 1 ))
done

now_us() { local t=$EPOCHREALTIME; echo $(( ${t/./} )); }

run_input() {
    local label=$1 input=$2
    local ours=0 open=0 theirs=0 info=0 failures=0
    local t0 t1 t2 t3 t4
    for range in "${ranges[@]}"; do
        t0=$(now_us)
        "$docsmith" "$input" -merge "$range" -outfile "$work/ours.pdf" 2>/dev/null || failures=$((failures + 1))
        t1=$(now_us)
        qpdf --show-npages "$input" >/dev/null 2>&1 || failures=$((failures + 1))
        t2=$(now_us)
        qpdf --empty --pages "$input" "$range" -- "$work/theirs.pdf" 2>/dev/null || failures=$((failures + 1))
        t3=$(now_us)
        "$docsmith" "$input" -getinfo -outfile "$work/info.txt" 2>/dev/null || failures=$((failures + 1))
        t4=$(now_us)
        info=$((info + t4 - t3))
        ours=$((ours + t1 - t0))
        open=$((open + t2 - t1))
        theirs=$((theirs + t3 - t2))
    done
    local n=${#ranges[@]}
    printf '%s (%d ranges, %d bytes)\n' "$label" "$n" "$(stat -c %s "$input")"
    printf '  docsmith -merge R               %7.2f ms per run\n' "$(echo "$ours / $n / 1000" | bc -l)"
    printf '  qpdf --show-npages              %7.2f ms per run\n' "$(echo "$open / $n / 1000" | bc -l)"
    printf '  qpdf --empty --pages in R --    %7.2f ms per run\n' "$(echo "$theirs / $n / 1000" | bc -l)"
    printf '  docsmith -getinfo               %7.2f ms per run\n' "$(echo "$info / $n / 1000" | bc -l)"
    printf '  docsmith / qpdf open and count  %7.3f  (target <= 1.2)\n' "$(echo "$ours / $open" | bc -l)"
    printf '  docsmith / qpdf range           %7.3f  (target <= 0.5)\n' "$(echo "$ours / $theirs" | bc -l)"
    [ "$failures" -eq 0 ] || printf '  %d runs failed\n' "$failures"
}

"$generator" "$work/xref.pdf" 1000
"$generator" "$work/objstm.pdf" 1000 --object-streams
# One untimed run of each first, so that no row pays for a cold page cache.
"$docsmith" "$work/xref.pdf" -merge 1 -outfile "$work/ours.pdf"
qpdf --show-npages "$work/objstm.pdf" >/dev/null
run_input "classic cross-reference table" "$work/xref.pdf"
run_input "object streams" "$work/objstm.pdf"
