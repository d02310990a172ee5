#!/usr/bin/env bash
# `scindex split` on an AES-256 (R6) encrypted input with an empty user password against the same
# split on the same file unencrypted, side by side in one run: generated payroll inputs of 4, 200,
# 1000 and 12,000 pages (made here, encrypted with the qpdf command), split at every change of
# employee, the encrypted outputs keeping their encryption. Each row runs `rounds` times (five
# times as many up to 2000 pages), plain and encrypted alternating, into a fresh output folder;
# the medians of wall time and CPU time (user + system of the whole process tree: scindex and the
# tools it ran) are shown, and the encrypted CPU time against the plain.
# Target: CPU of the encrypted split <= 1.2 x the plain one at every size.
# With a second build folder (the one before, say) its rows come beside, in the same rounds.
# Usage: bench/splitjob/encrypted.sh [build folder with bin/] [rounds, default 3] [other build folder]
#        [page counts...]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-3}"
other="${3:-}"
shift 3 2>/dev/null || shift $#
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(4 200 1000 12000)
for tool in scindex makebenchpdf; do
    [ -x "$build/bin/$tool" ] || { echo "bench: $build/bin/$tool is missing; build with -DSCINDEX_BUILD_BENCH=ON" >&2; exit 2; }
done
[ -z "$other" ] || [ -x "$other/bin/scindex" ] || { echo "bench: $other/bin/scindex is missing" >&2; exit 2; }
command -v qpdf >/dev/null || { echo "bench: the qpdf command is missing (apt-get install qpdf)" >&2; exit 2; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one split into a fresh folder $work/out; appends "wall cpu" to the file named $1.
measure() {
    local into=$1
    shift
    rm -rf "$work/out"
    local start=$EPOCHREALTIME
    local cpu
    cpu=$( ("$@" >/dev/null && times) | tail -1 |
        sed 's/m/ /g; s/s//g' | awk '{ printf "%.3f", $1 * 60 + $2 + $3 * 60 + $4 }')
    local end=$EPOCHREALTIME
    echo "$(echo "${end/./} - ${start/./}" | bc | awk '{ printf "%.3f", $1 / 1000000 }') $cpu" >>"$into"
}

median() { sort -g -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
printf '%-7s %-8s %-22s %9s %9s %11s\n' pages outputs program "wall s" "CPU s" "CPU/plain"
builds=("$build")
[ -z "$other" ] || builds+=("$other")
for pages in "${sizes[@]}"; do
    plain="$work/plain-$pages.pdf"
    encrypted="$work/encrypted-$pages.pdf"
    "$build/bin/makebenchpdf" "$plain" "$pages" --plan "$work/plan" "$work/out"
    qpdf --encrypt "" owner 256 -- "$plain" "$encrypted"
    rm -f "$work"/r-*
    times=$rounds
    [ "$pages" -gt 2000 ] || times=$((rounds * 5))
    split() { "$1/bin/scindex" split --at 96,151 --output "$work/out" --quiet "$2"; }
    # One untimed run of each first, so that no row pays for a cold page cache.
    for b in "${!builds[@]}"; do
        measure "$work/warm" split "${builds[$b]}" "$plain"
        measure "$work/warm" split "${builds[$b]}" "$encrypted"
    done
    outputs=$(find "$work/out" -name '*.pdf' | wc -l)
    for ((round = 0; round < times; ++round)); do
        for b in "${!builds[@]}"; do
            measure "$work/r-$b-plain" split "${builds[$b]}" "$plain"
            measure "$work/r-$b-encrypted" split "${builds[$b]}" "$encrypted"
            [ "$(find "$work/out" -name '*.pdf' | wc -l)" -eq "$outputs" ] || { echo "bench: the split wrote too few outputs" >&2; exit 1; }
        done
    done
    for b in "${!builds[@]}"; do
        name=this
        [ "$b" -eq 0 ] || name=other
        base=$(median "$work/r-$b-plain" 2)
        for kind in plain encrypted; do
            w=$(median "$work/r-$b-$kind" 1) c=$(median "$work/r-$b-$kind" 2)
            printf '%-7s %-8s %-22s %9.3f %9.3f %11.2f\n' "$pages" "$outputs" "$name $kind" "$w" "$c" "$(echo "$c / $base" | bc -l)"
        done
    done
    rm -f "$plain" "$encrypted"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
