#!/usr/bin/env bash
# Makes the producer corpus and measures the first suggestion on every file of it: the engine's
# split of the candidate, then `scindex split` run with the candidate's arguments.
# Usage: run.sh [BUILD_DIR] [CORPUS_DIR]   (BUILD_DIR configured with -DSCINDEX_BUILD_BENCH=ON; needs
# python3-cairo, python3-reportlab, python3-pil, texlive-latex-base, groff, ghostscript,
# libreoffice-writer-nogui, poppler-utils). The corpus is kept when CORPUS_DIR is given.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
if [ -n "${2:-}" ]; then
    corpus=$2
    mkdir -p "$corpus"
else
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/corpus-XXXXXX")
    trap 'rm -rf "$corpus"' EXIT
fi
[ -f "$corpus/truth.tsv" ] || /usr/bin/python3 "$here/makecorpus.py" "$corpus" "$build/bin/corpus_qtwriter"
"$build/bin/corpus_bench" "$corpus" 2>/dev/null
echo
# The same as a user gets it: the suggestion's arguments handed to `scindex split`.
/usr/bin/python3 "$here/cli-check.py" "$build/bin/scindex" "$corpus"
