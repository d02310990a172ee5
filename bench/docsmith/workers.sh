#!/usr/bin/env bash
# docsmith -batch on -j 1, 2, 4 and 8, side by side in one run: generated payroll inputs of 1000,
# 12,000, 48,000 and 200,000 pages (made here), split at every change of employee (outputs of 1 to
# 4 pages). Each row runs `rounds` times (five times as many up to 2000 pages), the rows of a size
# alternating, into a fresh output folder; the medians of wall time, CPU time (user + system of
# the whole process tree) and peak memory (of the largest process) are shown, with wall and CPU
# against -j 1 of the same docsmith.
# Targets: CPU of -j N <= 1.3 x -j 1, wall of -j 4 <= 0.5 x -j 1, peak <= 300 MB at every size.
# With a second docsmith (the one before, say) its -j 1 and -j 8 rows come beside, in the same
# rounds, against its own -j 1. docsmith takes fewer workers than -j asks when the plan is too
# small for them: at 1000 pages, -j 8 runs 4.
# Usage: bench/docsmith/workers.sh [build folder with bin/] [rounds, default 3] [other docsmith]
#        [page counts...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-3}"
other="${3:-}"
shift 3 2>/dev/null || shift $#
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 12000 48000 200000)
bin="$build/bin"
for tool in docsmith makebenchpdf; do
    [ -x "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build with -DSCINDEX_BUILD_BENCH=ON" >&2; exit 2; }
done
[ -z "$other" ] || [ -x "$other" ] || { echo "bench: $other is not an executable" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "bench: GNU time (/usr/bin/time) is missing" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs a command into a fresh folder $work/out; appends "wall cpu peakKiB" to the file named $1.
# CPU time comes from the shell's `times` for the subshell's children (docsmith and the workers it
# waited for), peak memory from GNU time (the largest of them).
measure() {
    local into=$1
    shift
    rm -rf "$work/out"
    mkdir "$work/out"
    sync
    local start=$EPOCHREALTIME
    local cpu
    cpu=$( (/usr/bin/time -f '%M' -o "$work/memory" "$@" >"$work/lines" && times) | tail -1 |
        sed 's/m/ /g; s/s//g' | awk '{ printf "%.3f", $1 * 60 + $2 + $3 * 60 + $4 }')
    local end=$EPOCHREALTIME
    grep -qv '^ok' "$work/lines" && { echo "bench: an output failed: $(grep -v '^ok' "$work/lines" | head -1)" >&2; exit 1; }
    echo "$(echo "${end/./} - ${start/./}" | bc | awk '{ printf "%.3f", $1 / 1000000 }') $cpu $(cat "$work/memory")" >>"$into"
}

# Median of column $2 of file $1.
median() { sort -g -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf '%-7s %-8s %-16s %9s %9s %10s %9s %9s\n' pages outputs program "wall s" "CPU s" "peak MiB" "wall/j1" "CPU/j1"
for pages in "${sizes[@]}"; do
    input="$work/in-$pages.pdf"
    plan="$work/plan-$pages.txt"
    "$bin/makebenchpdf" "$input" "$pages" --plan "$plan" "$work/out"
    outputs=$(wc -l <"$plan")
    rows=(1 2 4 8)
    [ -z "$other" ] || rows+=(other-1 other-8)
    # One untimed run first, so that no row pays for a cold page cache.
    measure "$work/warm" "$bin/docsmith" "$input" -batch "$plan"
    rm -f "$work"/r-*
    # Runs under a second vary most with the machine's load: five times the rounds for them.
    times=$rounds
    [ "$pages" -gt 2000 ] || times=$((rounds * 5))
    for ((round = 0; round < times; ++round)); do
        for row in "${rows[@]}"; do
            tool="$bin/docsmith"
            threads=$row
            if [[ $row == other-* ]]; then tool=$other threads=${row#other-}; fi
            measure "$work/r-$row" "$tool" "$input" -batch "$plan" -j "$threads"
            [ "$(ls "$work/out" | wc -l)" -eq "$outputs" ] || { echo "bench: -batch wrote too few outputs" >&2; exit 1; }
        done
    done
    for row in "${rows[@]}"; do
        base=1 label="docsmith -j $row"
        if [[ $row == other-* ]]; then base=other-1 label="other -j ${row#other-}"; fi
        w=$(median "$work/r-$row" 1) c=$(median "$work/r-$row" 2) m=$(median "$work/r-$row" 3)
        bw=$(median "$work/r-$base" 1) bcpu=$(median "$work/r-$base" 2)
        printf '%-7s %-8s %-16s %9.3f %9.3f %10.1f %9.2f %9.2f\n' "$pages" "$outputs" "$label" "$w" "$c" \
            "$(echo "$m / 1024" | bc -l)" "$(echo "$w / $bw" | bc -l)" "$(echo "$c / $bcpu" | bc -l)"
    done
    rm -f "$input"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
