#!/usr/bin/env bash
# The watch folder by hand: how soon a watcher takes a file after its settle time, and how 1 and 4
# watchers on one inbox do with 200 ten-page files.
#   bench/watch/run.sh [BUILD]        (BUILD configured with -DSCINDEX_BUILD_BENCH=ON; default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target watch_bench scindex -j8 >/dev/null
bin=$PWD/$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/watch_bench" generate "$work/inputs" 200
at=$("$bin/watch_bench" position "$work/inputs/batch0000.pdf")

now() { date +%s.%N; }

# Starts N watchers on $work/$1 with settle $2; their pids in $pids.
start_watchers() {
    local inbox=$work/$1 settle=$2 count=$3
    mkdir -p "$inbox"
    pids=()
    for _ in $(seq "$count"); do
        "$bin/scindex" watch "$inbox" --at "$at" --output "$work/$1-out" --settle "$settle" --quiet 2>>"$work/$1.log" &
        pids+=($!)
    done
}
stop_watchers() {
    local start
    start=$(now)
    kill -TERM "${pids[@]}"
    wait "${pids[@]}" || true
    echo "  stopped in $(echo "$(now) - $start" | bc) s"
}

echo "pick-up after the settle time (2 s), 10 files copied in one by one:"
start_watchers pickup 2 1
sleep 1
for i in $(seq 0 9); do
    f=$(printf 'batch%04d.pdf' "$i")
    cp "$work/inputs/$f" "$work/pickup/$f"
    written=$(now)
    while [ -e "$work/pickup/$f" ]; do sleep 0.005; done
    echo "  $f taken $(echo "$(now) - $written - 2" | bc) s after its settle time"
    while [ ! -e "$work/pickup/done/$f" ]; do sleep 0.01; done
done
stop_watchers

for count in 1 4 8; do
    echo "$count watcher(s), 200 ten-page files dropped at once:"
    start_watchers "w$count" 0.2 "$count"
    sleep 1
    start=$(now)
    for f in "$work"/inputs/*.pdf; do ln "$f" "$work/w$count/$(basename "$f")"; done
    while [ "$(find "$work/w$count/done" -name '*.pdf' 2>/dev/null | wc -l)" -lt 200 ]; do sleep 0.05; done
    echo "  all 200 done in $(echo "$(now) - $start" | bc) s; outputs: $(find "$work/w$count-out" -name '*.pdf' | wc -l)"
    stop_watchers
done

echo "SIGTERM while a 10000-page input is in work:"
"$bin/watch_bench" long "$work/long.pdf" 10000
start_watchers long 0.2 1
mv "$work/long.pdf" "$work/long/long.pdf"
while [ -e "$work/long/long.pdf" ]; do sleep 0.01; done
sleep 1
stop_watchers
if [ -e "$work/long/long.pdf" ]; then echo "  the input is back in the inbox"; else echo "  the input was finished"; fi
