#!/usr/bin/env bash
# Runs docsmith over every PDF of the robustness corpus, both operations, each under `timeout 20`,
# and prints one table row per file: exit status, seconds and whether the output exists, for the
# page count and for merging all pages (page 1 when the count is missing or 0). "signal" in a
# status column means a crash, "timeout" a hang; either is a defect, as is an output left behind
# by a failed run or a temporary (.docsmith-*) left in the output folder.
# Usage: bench/docsmith/corpus.sh [path/to/docsmith] [corpus folder]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tool="${1:-$root/build/bin/docsmith}"
corpus="${2:-$root/../shared/corpus/pdf}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

status() {
    local code=$1
    if [ "$code" -eq 124 ]; then echo timeout; elif [ "$code" -gt 128 ]; then echo "signal $((code - 128))"; else echo "$code"; fi
}

defects=0
printf '| file | info exit | s | info file | pages | merge | merge exit | s | output | output pages |\n'
printf '|---|---:|---:|---|---:|---|---:|---:|---|---:|\n'
for pdf in "$corpus"/*.pdf; do
    name="$(basename "$pdf")"
    rm -f "$out"/info.txt "$out"/out.pdf
    start=$(date +%s%N)
    timeout 20 "$tool" "$pdf" -getinfo -outfile "$out/info.txt" 2>"$out/info.err"
    info_code=$?
    info_s=$(( ($(date +%s%N) - start) / 1000000 ))
    pages=$(sed -n 's/^NumberOfPages: \([0-9]*\)$/\1/p' "$out/info.txt" 2>/dev/null)
    info_file=absent
    [ -f "$out/info.txt" ] && info_file=present
    range=1
    [ -n "$pages" ] && [ "$pages" -gt 0 ] && range="1-$pages"
    start=$(date +%s%N)
    timeout 20 "$tool" "$pdf" -merge "$range" -outfile "$out/out.pdf" 2>"$out/merge.err"
    merge_code=$?
    merge_s=$(( ($(date +%s%N) - start) / 1000000 ))
    output=absent
    output_pages=-
    if [ -f "$out/out.pdf" ]; then
        output=present
        output_pages=$(qpdf --show-npages "$out/out.pdf" 2>/dev/null || echo "unreadable")
    fi
    # A failed run must leave nothing; a successful one its output; no run a temporary.
    if [ "$info_code" -ne 0 ] && [ "$info_file" = present ]; then defects=$((defects + 1)); fi
    if [ "$info_code" -eq 0 ] && [ "$info_file" = absent ]; then defects=$((defects + 1)); fi
    if [ "$merge_code" -ne 0 ] && [ "$output" = present ]; then defects=$((defects + 1)); fi
    if [ "$merge_code" -eq 0 ] && [ "$output" = absent ]; then defects=$((defects + 1)); fi
    if [ "$info_code" -ge 124 ] || [ "$merge_code" -ge 124 ]; then defects=$((defects + 1)); fi
    if compgen -G "$out/.docsmith-*" >/dev/null; then defects=$((defects + 1)); rm -f "$out"/.docsmith-*; fi
    printf '| %s | %s | %d.%03d | %s | %s | %s | %s | %d.%03d | %s | %s |\n' "$name" "$(status $info_code)" \
        $((info_s / 1000)) $((info_s % 1000)) "$info_file" "${pages:--}" "$range" "$(status $merge_code)" \
        $((merge_s / 1000)) $((merge_s % 1000)) "$output" "$output_pages"
    if [ "$info_code" -ne 0 ]; then echo "    getinfo: $(head -c 300 "$out/info.err")" >&2; fi
    if [ "$merge_code" -ne 0 ]; then echo "    merge: $(head -c 300 "$out/merge.err")" >&2; fi
done
echo "defects: $defects"
[ "$defects" -eq 0 ]
