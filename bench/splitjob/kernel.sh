#!/usr/bin/env bash
# The kernel's share of `scindex split` and the window's job against the command line's, for one or
# more builds side by side: each round runs every build in turn, so that a machine whose speed drifts
# weighs on all alike. Inputs are the payroll runs of bin/makebenchpdf (of the first build), split
# at every change of employee. Per build and size: medians of the user and system time of the whole
# process tree (scindex, pagescope, docsmith, from `times`), the system share, system / (user +
# system), and the wall. Then, at WINDOW_PAGES (default 4000), the median of the window's own time
# for the job (splitjob_bench job: Split to "Conversion Finished.") over the command line's wall.
# Usage: bench/splitjob/kernel.sh [rounds, default 3] [build folder ...] [-- page counts, default 1000 12000 48000]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
rounds="${1:-3}"
shift || true
builds=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    builds+=("$(realpath "$1")")
    shift
done
[ "${1:-}" = "--" ] && shift
sizes=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("$root/build-bench")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 12000 48000)
windowPages="${WINDOW_PAGES:-4000}"
for build in "${builds[@]}"; do
    for tool in scindex pagescope docsmith makebenchpdf splitjob_bench; do
        [ -x "$build/bin/$tool" ] || { echo "bench: $build/bin/$tool is missing; build with -DSCINDEX_BUILD_BENCH=ON" >&2; exit 2; }
    done
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
make="${builds[0]}/bin/makebenchpdf"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# input PAGES: makes the payroll run once; prints its path.
input() {
    local pdf="$work/in-$1.pdf"
    [ -f "$pdf" ] || "$make" "$pdf" "$1" --plan "$work/plan-$1" "$work/out" >/dev/null
    echo "$pdf"
}

# The rule's position: the "Employee" line of page 1, as pagescope lays it out.
position() {
    local probe="$work/probe"
    mkdir -p "$probe"
    PAGESCOPE_NO_IMAGES=1 "${builds[0]}/bin/pagescope" -htmlformat -f 1 -l 1 "$1" "$probe/p.xml"
    sed -n 's/.*left:\([0-9]*\);top:\([0-9]*\);.*>Employee .*/\1,\2/p' "$probe/p_pg_0001.htm" | head -1
}

# split BUILD PDF AT INTO: appends "user system wall" of one `scindex split` to INTO.
split() {
    rm -rf "$work/out" && mkdir -p "$work/out"
    sync
    local start=$EPOCHREALTIME times
    times=$( ("$1/bin/scindex" split --at "$3" --output "$work/out" --quiet "$2" >/dev/null 2>"$work/err" && times) |
        tail -1 | sed 's/m/ /g; s/s//g' | awk '{ printf "%.3f %.3f", $1 * 60 + $2, $3 * 60 + $4 }') ||
        { cat "$work/err" >&2; exit 1; }
    local end=$EPOCHREALTIME
    echo "$times $(echo "${end/./} - ${start/./}" | bc | awk '{ printf "%.3f", $1 / 1000000 }')" >>"$4"
}

for pages in "${sizes[@]}" "$windowPages"; do input "$pages" >/dev/null; done
at=$(position "$(input "${sizes[0]}")")

echo "| build | pages | user s | system s | system share | wall s |"
echo "|---|---:|---:|---:|---:|---:|"
for pages in "${sizes[@]}"; do
    pdf=$(input "$pages")
    for ((r = 1; r <= rounds; r++)); do
        for b in "${!builds[@]}"; do split "${builds[$b]}" "$pdf" "$at" "$work/split-$b-$pages"; done
    done
    for b in "${!builds[@]}"; do
        f="$work/split-$b-$pages"
        u=$(cut -d' ' -f1 "$f" | median)
        s=$(cut -d' ' -f2 "$f" | median)
        w=$(cut -d' ' -f3 "$f" | median)
        # The share of each run, then their median: a run's user and system time go together.
        share=$(awk '{ printf "%.4f\n", $2 / ($1 + $2) }' "$f" | median)
        printf '| %s | %d | %.2f | %.2f | %.1f %% | %.2f |\n' "${builds[$b]}" "$pages" "$u" "$s" \
            "$(echo "$share * 100" | bc -l)" "$w"
    done
done

echo
echo "| build | pages | split wall s | window job s | window job / split wall |"
echo "|---|---:|---:|---:|---:|"
pdf=$(input "$windowPages")
for ((r = 1; r <= rounds; r++)); do
    for b in "${!builds[@]}"; do
        split "${builds[$b]}" "$pdf" "$at" "$work/wsplit-$b"
        rm -rf "$work/out" && mkdir -p "$work/out"
        line=$("${builds[$b]}/bin/splitjob_bench" job "$work/out" 1 "$pdf" 2>/dev/null)
        job=$(sed -n 's/.*job_s=\([0-9.]*\).*/\1/p' <<<"$line")
        echo "$job" >>"$work/wjob-$b"
        echo "$(tail -1 "$work/wsplit-$b" | cut -d' ' -f3) $job" | awk '{ printf "%.4f\n", $2 / $1 }' >>"$work/wratio-$b"
    done
done
for b in "${!builds[@]}"; do
    printf '| %s | %d | %.3f | %.3f | %.3f |\n' "${builds[$b]}" "$windowPages" \
        "$(cut -d' ' -f3 "$work/wsplit-$b" | median)" "$(median <"$work/wjob-$b")" "$(median <"$work/wratio-$b")"
done
