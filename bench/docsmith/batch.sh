#!/usr/bin/env bash
# docsmith -batch against the floor (bin/batchfloor: qpdf's API opening the input once and writing
# every output) on the same plan, side by side in one run: generated payroll inputs of 1000, 4000
# and 12,000 pages, split at every change of employee (outputs of 1 to 4 pages). Each program runs
# `rounds` times, alternating, into a fresh output folder; the medians of wall time, CPU time
# (user + system) and peak memory are shown with their ratios. Targets: -batch CPU <= 1.3 x the
# floor's, peak memory <= 1.5 x. Then -batch -j 1 and -j 8, both pinned to the same 8 cores: -j
# earns its place only while it halves the wall time with the CPU-time target still met.
# Usage: bench/docsmith/batch.sh [build folder with bin/] [rounds, default 3] [page counts...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-3}"
shift 2 2>/dev/null || shift $#
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 4000 12000)
bin="$build/bin"
for tool in docsmith makebenchpdf batchfloor; do
    [ -x "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build with -DSCINDEX_BUILD_BENCH=ON" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "bench: GNU time (/usr/bin/time) is missing" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs a command into a fresh folder $work/out; appends "wall cpu peakKiB" to the file named $1.
# CPU time comes from the shell's `times` (milliseconds), peak memory from GNU time.
measure() {
    local into=$1
    shift
    rm -rf "$work/out"
    mkdir "$work/out"
    sync
    local start=$EPOCHREALTIME
    local cpu
    cpu=$( (/usr/bin/time -f '%M' -o "$work/memory" "$@" >/dev/null && times) | tail -1 |
        sed 's/m/ /g; s/s//g' | awk '{ printf "%.3f", $1 * 60 + $2 + $3 * 60 + $4 }')
    local end=$EPOCHREALTIME
    echo "$(echo "${end/./} - ${start/./}" | bc | awk '{ printf "%.3f", $1 / 1000000 }') $cpu $(cat "$work/memory")" >>"$into"
}

# Median of column $2 of file $1.
median() { sort -g -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'; }

printf '%-7s %-22s %9s %9s %10s %9s %9s %9s\n' pages program "wall s" "CPU s" "peak MiB" "wall/fl" "CPU/fl" "mem/fl"
for pages in "${sizes[@]}"; do
    input="$work/in-$pages.pdf"
    "$bin/makebenchpdf" "$input" "$pages" --plan "$work/plan-$pages.txt" "$work/out"
    outputs=$(wc -l <"$work/plan-$pages.txt")
    # One untimed run of each first, so that no row pays for a cold page cache.
    measure "$work/warm" "$bin/batchfloor" "$input" "$work/plan-$pages.txt"
    measure "$work/warm" "$bin/docsmith" "$input" -batch "$work/plan-$pages.txt"
    rm -f "$work"/r-*
    for ((round = 0; round < rounds; ++round)); do
        measure "$work/r-floor" "$bin/batchfloor" "$input" "$work/plan-$pages.txt"
        measure "$work/r-batch" "$bin/docsmith" "$input" -batch "$work/plan-$pages.txt"
        [ "$(ls "$work/out" | wc -l)" -eq "$outputs" ] || { echo "bench: -batch wrote too few outputs" >&2; exit 1; }
    done
    fw=$(median "$work/r-floor" 1) fc=$(median "$work/r-floor" 2) fm=$(median "$work/r-floor" 3)
    bw=$(median "$work/r-batch" 1) bc=$(median "$work/r-batch" 2) bm=$(median "$work/r-batch" 3)
    printf '%-7s %-22s %9.3f %9.3f %10.1f\n' "$pages" "floor ($outputs outputs)" "$fw" "$fc" "$(echo "$fm / 1024" | bc -l)"
    printf '%-7s %-22s %9.3f %9.3f %10.1f %9.2f %9.2f %9.2f\n' "$pages" "docsmith -batch" "$bw" "$bc" \
        "$(echo "$bm / 1024" | bc -l)" "$(echo "$bw / $fw" | bc -l)" "$(echo "$bc / $fc" | bc -l)" \
        "$(echo "$bm / $fm" | bc -l)"
    for threads in 1 8; do
        rm -f "$work/r-threads"
        for ((round = 0; round < rounds; ++round)); do
            measure "$work/r-threads" taskset -c 0-7 "$bin/docsmith" "$input" -batch "$work/plan-$pages.txt" -j "$threads"
        done
        tw=$(median "$work/r-threads" 1) tc=$(median "$work/r-threads" 2) tm=$(median "$work/r-threads" 3)
        printf '%-7s %-22s %9.3f %9.3f %10.1f %9.2f %9.2f %9.2f\n' "$pages" "-batch -j $threads, 8 cores" "$tw" "$tc" \
            "$(echo "$tm / 1024" | bc -l)" "$(echo "$tw / $fw" | bc -l)" "$(echo "$tc / $fc" | bc -l)" \
            "$(echo "$tm / $fm" | bc -l)"
    done
done
