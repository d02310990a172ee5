#!/usr/bin/env bash
# The whole split job against its floor, side by side in one run, at several sizes: the floor is the
# layouts alone (pagescope, as the job runs it) plus bin/batchfloor writing every output from one
# open input (qpdf's API); the job is `scindex split` (the command line) and the window's job
# (splitjob_bench job: the whole program, and its own time from Split to "Conversion Finished.").
# Inputs are the payroll runs of bin/makebenchpdf, split at every change of
# employee (outputs of 1 to 4 pages). Per size: medians of wall and CPU time (user + system, the
# tools included) and the ratios to the floor; then the CPU per page, whose growth from the smallest
# to the largest size is the linearity figure.
# Usage: bench/splitjob/floor.sh [build folder] [rounds, default 3] [page counts, default 1000 4000 12000]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$root/build-bench}")"
rounds="${2:-3}"
shift 2 2>/dev/null || shift $#
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 4000 12000)
bin="$build/bin"
for tool in scindex pagescope docsmith makebenchpdf batchfloor splitjob_bench; do
    [ -x "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build with -DSCINDEX_BUILD_BENCH=ON" >&2; exit 2; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs "$@" into a fresh $work/out; appends "wall cpu" to the file named $1 (cpu from `times`,
# which counts the children the command waited for).
measure() {
    local into=$1
    shift
    rm -rf "$work/out"
    mkdir -p "$work/out"
    sync
    local start=$EPOCHREALTIME
    local cpu
    cpu=$( ("$@" >/dev/null 2>"$work/err" && times) | tail -1 | sed 's/m/ /g; s/s//g' |
        awk '{ printf "%.3f", $1 * 60 + $2 + $3 * 60 + $4 }') || { cat "$work/err" >&2; exit 1; }
    local end=$EPOCHREALTIME
    echo "$(echo "${end/./} - ${start/./}" | bc | awk '{ printf "%.3f", $1 / 1000000 }') $cpu" >>"$into"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

floor() {
    PAGESCOPE_NO_IMAGES=1 "$bin/pagescope" -htmlformat "$1" "$work/out/split.xml"
    "$bin/batchfloor" "$1" "$2"
}

echo "| pages | outputs | floor wall s | floor CPU s | split wall s | split CPU s | window wall s | window CPU s | window job s | split/floor CPU | window/floor CPU | window job/split wall |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
declare -A perPage
for pages in "${sizes[@]}"; do
    pdf="$work/in-$pages.pdf"
    "$bin/makebenchpdf" "$pdf" "$pages" --plan "$work/plan-$pages" "$work/out" >/dev/null
    outputs=$(wc -l <"$work/plan-$pages")
    probe="$work/probe"
    mkdir -p "$probe"
    PAGESCOPE_NO_IMAGES=1 "$bin/pagescope" -htmlformat -f 1 -l 1 "$pdf" "$probe/p.xml"
    at=$(sed -n 's/.*left:\([0-9]*\);top:\([0-9]*\);.*>Employee .*/\1,\2/p' "$probe/p_pg_0001.htm" | head -1)
    for f in floor split window windowjob; do : >"$work/$f"; done
    for ((r = 1; r <= rounds; r++)); do
        measure "$work/floor" floor "$pdf" "$work/plan-$pages"
        measure "$work/split" "$bin/scindex" split --at "$at" --output "$work/out" --quiet "$pdf"
        measure "$work/window" "$bin/splitjob_bench" job "$work/out" 1 "$pdf"
        # The window's own figure for the job alone, from Split to "Conversion Finished.".
        rm -rf "$work/out" && mkdir -p "$work/out"
        "$bin/splitjob_bench" job "$work/out" 1 "$pdf" 2>/dev/null | sed -n 's/.*job_s=\([0-9.]*\).*/\1/p' >>"$work/windowjob"
    done
    fw=$(cut -d' ' -f1 "$work/floor" | median); fc=$(cut -d' ' -f2 "$work/floor" | median)
    sw=$(cut -d' ' -f1 "$work/split" | median); sc=$(cut -d' ' -f2 "$work/split" | median)
    ww=$(cut -d' ' -f1 "$work/window" | median); wc=$(cut -d' ' -f2 "$work/window" | median)
    wj=$(median <"$work/windowjob")
    printf '| %d | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n' "$pages" "$outputs" \
        "$fw" "$fc" "$sw" "$sc" "$ww" "$wc" "$wj" "$(echo "$sc / $fc" | bc -l)" "$(echo "$wc / $fc" | bc -l)" \
        "$(echo "$wj / $sw" | bc -l)"
    perPage[$pages]=$(echo "$sc * 1000 / $pages" | bc -l)
done
first=${sizes[0]}
last=${sizes[-1]}
printf '\nsplit CPU per page: %.3f ms at %d pages, %.3f ms at %d pages (growth %.2fx)\n' "${perPage[$first]}" "$first" \
    "${perPage[$last]}" "$last" "$(echo "${perPage[$last]} / ${perPage[$first]}" | bc -l)"
