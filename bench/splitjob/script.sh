#!/usr/bin/env bash
# The whole split job against the script a user would write with PyMuPDF (scriptbaseline.py), side by
# side in one run at several sizes, alternating, medians of ROUNDS runs: wall, CPU (user + system of
# the whole process tree) and the peak memory of the largest process (GNU time's figures, which take
# in every descendant the command waited for). Inputs are the payroll runs of bin/makebenchpdf, split
# at every change of employee; both must write the same number of outputs.
# Usage: bench/splitjob/script.sh [build folder] [rounds, default 3] [page counts, default 1000 12000]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$root/build-bench}")"
rounds="${2:-3}"
shift 2 2>/dev/null || shift $#
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 12000)
bin="$build/bin"
for tool in scindex pagescope docsmith makebenchpdf; do
    [ -x "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build with -DSCINDEX_BUILD_BENCH=ON" >&2; exit 2; }
done
/usr/bin/python3 -c 'import fitz' 2>/dev/null || { echo "bench: needs python3-fitz (apt-get install python3-fitz)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "bench: needs GNU time (apt-get install time)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs "$@" into a fresh $work/out; appends "wall cpu peak-MB outputs" to the file named $1.
measure() {
    local into=$1
    shift
    rm -rf "$work/out"
    mkdir -p "$work/out"
    sync
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    local outputs
    outputs=$(find "$work/out" -type f -name '*.pdf' | wc -l)
    awk -v n="$outputs" '{ printf "%.3f %.3f %.1f %d\n", $1, $2 + $3, $4 / 1024, n }' "$work/time" >>"$into"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
col() { cut -d' ' -f"$2" "$1" | median; }

echo "| pages | outputs | script wall s | script CPU s | script peak MB | split wall s | split CPU s | split peak MB | split/script wall | split/script CPU |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for pages in "${sizes[@]}"; do
    pdf="$work/in-$pages.pdf"
    mkdir -p "$work/out"
    "$bin/makebenchpdf" "$pdf" "$pages" --plan "$work/plan-$pages" "$work/out" >/dev/null
    outputs=$(wc -l <"$work/plan-$pages")
    probe="$work/probe"
    mkdir -p "$probe"
    PAGESCOPE_NO_IMAGES=1 "$bin/pagescope" -htmlformat -f 1 -l 1 "$pdf" "$probe/p.xml"
    at=$(sed -n 's/.*left:\([0-9]*\);top:\([0-9]*\);.*>Employee .*/\1,\2/p' "$probe/p_pg_0001.htm" | head -1)
    : >"$work/script"
    : >"$work/split"
    for ((r = 1; r <= rounds; r++)); do
        measure "$work/script" /usr/bin/python3 "$root/bench/splitjob/scriptbaseline.py" "$at" "$work/out" "$pdf"
        measure "$work/split" "$bin/scindex" split --at "$at" --output "$work/out" --quiet "$pdf"
    done
    for f in script split; do
        if [ "$(cut -d' ' -f4 "$work/$f" | sort -u)" != "$outputs" ]; then
            echo "bench: $f wrote $(cut -d' ' -f4 "$work/$f" | sort -u | tr '\n' ' ')outputs, the plan has $outputs" >&2
            exit 1
        fi
    done
    tw=$(col "$work/script" 1); tc=$(col "$work/script" 2); tm=$(col "$work/script" 3)
    sw=$(col "$work/split" 1); sc=$(col "$work/split" 2); sm=$(col "$work/split" 3)
    printf '| %d | %d | %.2f | %.2f | %.0f | %.2f | %.2f | %.0f | %.2f | %.2f |\n' "$pages" "$outputs" \
        "$tw" "$tc" "$tm" "$sw" "$sc" "$sm" "$(echo "$sw / $tw" | bc -l)" "$(echo "$sc / $tc" | bc -l)"
done
