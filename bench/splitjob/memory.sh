#!/usr/bin/env bash
# The peak memory of every process of `scindex split` (scindex, pagescope, docsmith) at several
# sizes. The job runs from a folder holding a copy of scindex and, beside it, wrappers that run the
# real tools under GNU time, so each tool's own peak is logged apart from the app's. Inputs are the
# payroll runs of bin/makebenchpdf, split at every change of employee. Per size: one run's peak
# resident memory of each process in MB, the job's wall and CPU (user + system, tools included), and
# its CPU per page, whose growth from the smallest to the largest size is the linearity figure.
# Usage: bench/splitjob/memory.sh [build folder] [page counts, default 1000 12000 48000]
# A smaller machine: BENCH_CPUS=0,1 runs the job on those CPUs only (taskset), and
# BENCH_MEMORY_MB=4096 caps every process's address space at that size (prlimit --as), so a job that
# needs more fails here rather than passing on this machine's memory.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(realpath "${1:-$root/build-bench}")"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 12000 48000)
bin="$build/bin"
for tool in scindex pagescope docsmith makebenchpdf; do
    [ -x "$bin/$tool" ] || { echo "bench: $bin/$tool is missing; build with -DSCINDEX_BUILD_BENCH=ON" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "bench: needs GNU time (apt-get install time)" >&2; exit 2; }
wrap=()
[ -z "${BENCH_CPUS:-}" ] || wrap+=(taskset -c "$BENCH_CPUS")
[ -z "${BENCH_MEMORY_MB:-}" ] || wrap+=(prlimit --as=$((BENCH_MEMORY_MB * 1024 * 1024)))
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

shim="$work/shim"
mkdir -p "$shim"
cp "$bin/scindex" "$shim/scindex"
for tool in pagescope docsmith; do
    printf '#!/bin/sh\nexec /usr/bin/time -a -o "%s" -f "%s %%M" "%s" "$@"\n' "$work/tools" "$tool" "$bin/$tool" >"$shim/$tool"
    chmod +x "$shim/$tool"
done
if [ -e "$bin/pagescope-ocr.so" ]; then
    ln -s "$bin/pagescope-ocr.so" "$shim/pagescope-ocr.so"
fi

echo "| pages | outputs | split wall s | split CPU s | CPU per page ms | scindex peak MB | pagescope peak MB | docsmith peak MB |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|"
declare -A perPage
for pages in "${sizes[@]}"; do
    pdf="$work/in-$pages.pdf"
    rm -rf "$work/out" && mkdir -p "$work/out"
    "$bin/makebenchpdf" "$pdf" "$pages" --plan "$work/plan" "$work/out" >/dev/null
    outputs=$(wc -l <"$work/plan")
    probe="$work/probe"
    mkdir -p "$probe"
    PAGESCOPE_NO_IMAGES=1 "$bin/pagescope" -htmlformat -f 1 -l 1 "$pdf" "$probe/p.xml"
    at=$(sed -n 's/.*left:\([0-9]*\);top:\([0-9]*\);.*>Employee .*/\1,\2/p' "$probe/p_pg_0001.htm" | head -1)
    rm -rf "$work/out" && mkdir -p "$work/out"
    : >"$work/tools"
    sync
    /usr/bin/time -f '%e %U %S' -o "$work/job" "${wrap[@]}" "$shim/scindex" split --at "$at" --output "$work/out" --quiet "$pdf" \
        >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    written=$(find "$work/out" -type f -name '*.pdf' | wc -l)
    [ "$written" = "$outputs" ] || { echo "bench: split wrote $written outputs, the plan has $outputs" >&2; exit 1; }
    # GNU time's peak for the app would be its largest descendant's: the app's own comes from a
    # second run, its kernel high-water mark read until it ends (growth in the last 10 ms is missed).
    read -r wall user sys <"$work/job"
    cpu=$(echo "$user + $sys" | bc -l)
    tool_peak() { awk -v t="$1" '$1 == t { if ($2 > m) m = $2 } END { printf "%.0f", m / 1024 }' "$work/tools"; }
    ps_peak=$(tool_peak pagescope)
    ds_peak=$(tool_peak docsmith)
    rm -rf "$work/out" && mkdir -p "$work/out"
    "${wrap[@]}" "$shim/scindex" split --at "$at" --output "$work/out" --quiet "$pdf" >/dev/null 2>&1 &
    app=$!
    app_peak=0
    while kill -0 "$app" 2>/dev/null; do
        hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$app/status" 2>/dev/null || true)
        [ -n "$hwm" ] && [ "$hwm" -gt "$app_peak" ] && app_peak=$hwm
        sleep 0.01
    done
    wait "$app"
    perPage[$pages]=$(echo "$cpu * 1000 / $pages" | bc -l)
    printf '| %d | %d | %.2f | %.2f | %.3f | %.0f | %s | %s |\n' "$pages" "$outputs" "$wall" "$cpu" "${perPage[$pages]}" \
        "$(echo "$app_peak / 1024" | bc -l)" "$ps_peak" "$ds_peak"
done
first=${sizes[0]}
last=${sizes[-1]}
printf '\nsplit CPU per page: %.3f ms at %d pages, %.3f ms at %d pages (growth %.2fx)\n' "${perPage[$first]}" "$first" \
    "${perPage[$last]}" "$last" "$(echo "${perPage[$last]} / ${perPage[$first]}" | bc -l)"
