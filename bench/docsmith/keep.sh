#!/usr/bin/env bash
# What keeping an input's outline, page labels and a title per output costs docsmith -batch: a
# generated 2000-page payroll input with 700 outline entries and page labels, split at every change
# of employee, written `rounds` times each way, alternating, into a fresh folder: plain, and with
# -keep-outline -keep-labels -titles as the app runs it. Medians of wall and CPU time (user +
# system) with their ratio. Target: keeping adds at most 10 % CPU.
# Usage: bench/docsmith/keep.sh [build folder with bin/] [rounds, default 5] [pages] [entries]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-5}"
pages="${3:-2000}"
entries="${4:-700}"
bin="$build/bin"
for tool in docsmith makebenchpdf; do
    [ -x "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build with -DSCINDEX_BUILD_BENCH=ON" >&2; exit 2; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$bin/makebenchpdf" "$work/in.pdf" "$pages" --plan "$work/plan.txt" "$work/out" --outline "$entries" --labels
# The app's plans carry the output's text as its title.
awk -F '\t' 'BEGIN { OFS = "\t" } { n = split($2, parts, "/"); title = parts[n]; sub(/\.pdf$/, "", title);
    print $1, "Employee " title, $2 }' "$work/plan.txt" >"$work/titled.txt"
echo "input: $pages pages, $entries outline entries, $(wc -l <"$work/plan.txt") outputs"

measure() {
    local into=$1
    shift
    rm -rf "$work/out"
    mkdir "$work/out"
    local start=$EPOCHREALTIME
    local cpu
    cpu=$( ("$@" >/dev/null && times) | tail -1 | sed 's/m/ /g; s/s//g' |
        awk '{ printf "%.3f", $1 * 60 + $2 + $3 * 60 + $4 }')
    local end=$EPOCHREALTIME
    echo "$(echo "${end/./} - ${start/./}" | bc | awk '{ printf "%.3f", $1 / 1000000 }') $cpu" >>"$into"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for ((r = 0; r < rounds; ++r)); do
    measure "$work/plain" "$bin/docsmith" "$work/in.pdf" -batch "$work/plan.txt"
    measure "$work/keep" "$bin/docsmith" "$work/in.pdf" -batch "$work/titled.txt" -titles -keep-outline -keep-labels
done
plainWall=$(cut -d' ' -f1 "$work/plain" | median)
plainCpu=$(cut -d' ' -f2 "$work/plain" | median)
keepWall=$(cut -d' ' -f1 "$work/keep" | median)
keepCpu=$(cut -d' ' -f2 "$work/keep" | median)
printf "plain: wall %.3f s, cpu %.3f s\n" "$plainWall" "$plainCpu"
printf "keep:  wall %.3f s, cpu %.3f s\n" "$keepWall" "$keepCpu"
awk -v a="$keepCpu" -v b="$plainCpu" 'BEGIN { printf "keeping adds %.1f %% CPU (target <= 10 %%)\n", (a / b - 1) * 100 }'
