#!/usr/bin/env bash
# Runs pagescope over every PDF of the robustness corpus with a time limit and prints one table row
# per file: exit status, seconds, pages written, and files left under a temporary name.
# Usage: run-corpus.sh PAGESCOPE [CORPUS_DIR]
set -uo pipefail
tool=${1:?path of the pagescope executable}
corpus=${2:-$(dirname "$0")/../../../shared/corpus/pdf}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '| file | exit | seconds | pages written | temporary files left | stderr |\n|---|---:|---:|---:|---:|---|\n'
for pdf in "$corpus"/*.pdf; do
    name=$(basename "$pdf")
    out="$work/out"
    rm -rf "$out" && mkdir "$out"
    start=$(date +%s.%N)
    timeout 60 "$tool" -htmlformat "$pdf" "$out/split.xml" 2>"$work/err" >/dev/null
    status=$?
    end=$(date +%s.%N)
    layouts=$(find "$out" -name 'split_pg_*.htm' | wc -l)
    images=$(find "$out" -name 'split_pg_*.png' | wc -l)
    leftovers=$(find "$out" -type f ! -name 'split_pg_*.htm' ! -name 'split_pg_*.png' | wc -l)
    message=$(head -n 1 "$work/err" | cut -c 1-110 | sed 's/|/\\|/g')
    lines=$(wc -l <"$work/err")
    [ "$lines" -gt 1 ] && message="$message (+$((lines - 1)) lines)"
    printf '| %s | %s | %.2f | %s htm / %s png | %s | %s |\n' "$name" "$status" "$(echo "$end - $start" | bc)" \
        "$layouts" "$images" "$leftovers" "$message"
done
