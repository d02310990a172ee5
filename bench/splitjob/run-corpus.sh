#!/usr/bin/env bash
# Splits every PDF of the robustness corpus in one job of the app (a rule that matches nothing, so
# each readable file gives one part of all its pages) and prints each row's result beside the parts
# it generated and found written. The last line counts results that do not match the files; the
# exit status is 1 when a row failed or a result does not match.
# Usage: run-corpus.sh [BUILD_DIR] [CORPUS_DIR]
set -uo pipefail
build=$(realpath "${1:-build}")
corpus=$(realpath "${2:-$(dirname "$0")/../../../shared/corpus/pdf}")
work=$(mktemp -d "${TMPDIR:-/tmp}/splitjob-corpus-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
SPLITJOB_BENCH_ROWS=1 "$build/bin/splitjob_bench" job "$work/out" 1 "$corpus"/*.pdf 2>"$work/err"
status=$?
grep -v -e '^QStandardPaths' -e 'propagateSizeHints' "$work/err" >&2
exit $status
