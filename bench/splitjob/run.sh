#!/usr/bin/env bash
# Times the split job end to end (splitjob_bench: the window, a drop, Split, until "Conversion
# Finished.") against the same work done by the tools alone from this script (pagescope on the file,
# then one docsmith run per range), and against what a user would script with public tools
# (pdftotext -bbox-layout for the texts, one qpdf run per range), and `scindex split` on the same
# files beside the window. Prints the median of RUNS runs, then the engine's own work per page.
# Usage: run.sh [BUILD_DIR] [RUNS]     (BUILD_DIR configured with -DSCINDEX_BUILD_BENCH=ON)
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-3}
bin=$build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/splitjob-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin/splitjob_bench" generate "$work/in" >"$work/generate.log"
cat "$work/generate.log" | grep -v '/batch/' || true
echo "batch: 20 files of 50 pages, $(cat "$work"/in/batch/*.m1.ranges | wc -l) ranges by method 1"

now() { date +%s.%N; }

# The layouts and ranges of one file by the tools alone.
tools_alone() {
    local pdf=$1 ranges=$2 out=$3 i=0 pages
    mkdir -p "$out"
    # As the app runs it: layouts only, the job never reads the page images.
    PAGESCOPE_NO_IMAGES=1 "$bin/pagescope" -htmlformat "$pdf" "$out/split.xml" >/dev/null 2>&1 || true
    while read -r pages; do
        i=$((i + 1))
        # shellcheck disable=SC2086 # each range of a group is an argument of its own
        "$bin/docsmith" "$pdf" -merge $pages -outfile "$out/$i.pdf"
    done <"$ranges"
}

# The same with public tools: word boxes from pdftotext, one qpdf run per range or group.
public_tools() {
    local pdf=$1 ranges=$2 out=$3 i=0 pages
    mkdir -p "$out"
    pdftotext -bbox-layout "$pdf" "$out/bbox.html"
    while read -r pages; do
        i=$((i + 1))
        qpdf --empty --pages "$pdf" "${pages// /,}" -- "$out/$i.pdf"
    done <"$ranges"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# run_case NAME METHOD PDF...: prints app, tools alone and public tools seconds and the ratios.
run_case() {
    local name=$1 method=$2
    shift 2
    local app=() cli=() alone=() public=() rss=() r start end line pdf at
    at=$("$bin/splitjob_bench" position "$1")
    for ((r = 1; r <= runs; r++)); do
        rm -rf "$work/out" && mkdir -p "$work/out"
        line=$("$bin/splitjob_bench" job "$work/out" "$method" "$@" 2>"$work/app.err") || {
            cat "$work/app.err" >&2
            echo "$line" >&2
            exit 1
        }
        app+=("$(sed -n 's/.*job_s=\([0-9.]*\).*/\1/p' <<<"$line")")
        rss+=("$(sed -n 's/.*app_max_rss_mb=\([0-9.]*\).*/\1/p' <<<"$line")")
        [ "$r" -eq 1 ] && echo "  app, first run: $line"

        rm -rf "$work/cli" && mkdir -p "$work/cli"
        start=$(now)
        "$bin/scindex" split --at "$at" --method "$method" --output "$work/cli" --quiet "$@"
        end=$(now)
        cli+=("$(echo "$end - $start" | bc)")

        rm -rf "$work/alone"
        start=$(now)
        for pdf in "$@"; do tools_alone "$pdf" "$pdf.m$method.ranges" "$work/alone/$(basename "$pdf" .pdf)"; done
        end=$(now)
        alone+=("$(echo "$end - $start" | bc)")

        rm -rf "$work/public"
        start=$(now)
        for pdf in "$@"; do public_tools "$pdf" "$pdf.m$method.ranges" "$work/public/$(basename "$pdf" .pdf)"; done
        end=$(now)
        public+=("$(echo "$end - $start" | bc)")
    done
    local a c t p m
    a=$(printf '%s\n' "${app[@]}" | median)
    c=$(printf '%s\n' "${cli[@]}" | median)
    t=$(printf '%s\n' "${alone[@]}" | median)
    p=$(printf '%s\n' "${public[@]}" | median)
    m=$(printf '%s\n' "${rss[@]}" | sort -g | tail -n 1)
    printf '| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %s |\n' "$name" "$a" "$c" "$t" \
        "$(echo "$a / $t" | bc -l)" "$(echo "$c / $t" | bc -l)" "$p" "$(echo "$a / $p" | bc -l)" "$m"
    echo "  runs: app ${app[*]} / command line ${cli[*]} / tools alone ${alone[*]} / public tools ${public[*]}"
}

echo
echo "| case | window job s | scindex split s | tools alone s | window / tools | split / tools | public tools s | window / public | app max RSS MB |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
run_case "1000 pages, method 1" 1 "$work/in/big.pdf"
run_case "1000 pages, method 3" 3 "$work/in/big.pdf"
run_case "20 files of 50 pages, method 1" 1 "$work"/in/batch/part*.pdf
echo
echo "engine's own work, 1000 pages: $("$bin/splitjob_bench" engine "$work/in/big.pdf")"
