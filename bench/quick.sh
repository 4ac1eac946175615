#!/usr/bin/env bash
# The everyday figures a change to the store, search, capture or windows is checked by, in
# one run of a few minutes on two cores. Run it before and after such a change, on the
# same machine, and put both in the change's note.
#
#   bench/quick.sh [build-folder]        (default: build)
#
#  1. import: a generated 128 MB ChatGPT export through the real helper, against Python's
#     json.load of the same file (throughput and peak memory);
#  2. search through the recall server at 100,000 messages: p50/p95 per kind of query;
#  3. capture of a new session line while 8 clients search the socket without pause;
#  4. keystroke to painted results in the search window, at 100,000 messages;
#  5. the application's memory (PSS) idle, with the popover open and with the search window
#     open, on a virtual X server with a tray.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ] ||
  { echo "no build in $build: run ./test.sh (or cmake) first" >&2; exit 1; }
cmake --build "$build" --target mimora mimora-helper recall_bench live_capture_bench search_window_bench >/dev/null

started=$(date +%s)
section() { printf '\n== %s (at %d s)\n' "$1" "$(( $(date +%s) - started ))"; }

section "import of a 128 MB export against json.load"
python3 bench/helper/import_throughput.py "$build" 128

section "search through the recall server, 100,000 messages"
MIMORA_BENCH_SESSIONS=10000 "$build/bin/recall_bench" --benchmark_filter='searchThroughServer' 2>&1 |
  grep -v '^\*\*\*WARNING'

section "capture of a new line beside 8 searching clients, 100,000 messages"
"$build/bin/live_capture_bench" 100 0 - 8 100000 | grep -v '^idle'

section "search window: keystroke to painted results, 100,000 messages"
"$build/bin/search_window_bench" 10000 100

section "the application's memory"
bench/idle_footprint.sh "$build" 20

section "done"
