#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, -DSCINDEX_BUILD_FUZZERS=ON) and runs each for
# a bounded time; not part of CI. Usage: scripts/fuzz.sh [seconds per target, default 60] [target...]
# A target's corpus grows in build-fuzz/fuzz-corpus/<target>, crashes land in
# build-fuzz/fuzz-artifacts/<target>/; tests/fuzz/<target>.dict is used when it exists.
set -euo pipefail

# One line per target (the name of its tests/fuzz/<name>.cpp and of its CMake target).
targets=(
    fuzz_docsmith_args
    fuzz_pagescope_args
    fuzz_layoutparser
    fuzz_layoutstream
)

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
seconds="${1:-60}"
if [ $# -gt 1 ]; then
    shift
    targets=("$@")
fi

if ! command -v clang++ >/dev/null; then
    echo "fuzz: clang++ is missing; add clang to scripts/install-deps.sh and run it" >&2
    exit 2
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DSCINDEX_BUILD_FUZZERS=ON -DSCINDEX_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
    corpus="$build/fuzz-corpus/$target"
    artifacts="$build/fuzz-artifacts/$target/"
    mkdir -p "$corpus" "$artifacts"
    options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts")
    if [ -f "$root/tests/fuzz/$target.dict" ]; then
        options+=(-dict="$root/tests/fuzz/$target.dict")
    fi
    echo "fuzz: running $target for ${seconds} s"
    if ! "$build/bin/$target" "${options[@]}" "$corpus"; then
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings in ${failed[*]}; see $build/fuzz-artifacts/" >&2
    exit 1
fi
echo "fuzz: no findings"
