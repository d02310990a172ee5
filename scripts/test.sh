#!/usr/bin/env bash
# Installs what Scindex needs, checks the formatting, builds with warnings as errors, runs the whole
# test suite, then builds again with AddressSanitizer + UndefinedBehaviorSanitizer and runs it again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

scripts/build.sh build -DSCINDEX_WERROR=ON
(cd build && ctest --output-on-failure --parallel "$jobs" --timeout 900)

scripts/build.sh build-asan -DSCINDEX_WERROR=ON -DSCINDEX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
# Qt and fontconfig keep caches until exit; leak reports would drown the real findings.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure --parallel "$jobs" --timeout 1800)
