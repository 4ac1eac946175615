#!/usr/bin/env bash
# Builds Mimora and runs every test through CTest. With CI=true (or --sanitize) it also
# runs the unit tests in a second build under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
mimora_ensure_packages "${MIMORA_BUILD_PACKAGES[@]}" "${MIMORA_RUNTIME_PACKAGES[@]}" "${MIMORA_TEST_PACKAGES[@]}"

sanitize=0
[ "${CI:-}" = "true" ] && sanitize=1
[ "${1:-}" = "--sanitize" ] && sanitize=1
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIMORA_WERROR="$werror" -DMIMORA_BUILD_TESTS=ON
cmake --build build -j "$jobs"
# The real agent clients the recall server is tested against (pinned npm packages). CI
# must have them; elsewhere their tests skip with a note when npm is missing.
if [ "${CI:-}" = "true" ] || command -v npm >/dev/null; then
  command -v npm >/dev/null || mimora_ensure_packages nodejs npm
  tests/agents/install.sh build
fi
ctest --test-dir build --output-on-failure -j "$jobs"
# Every fuzz target briefly, in a clang build of its own.
fuzz/run.sh --smoke 2000

if [ "$sanitize" = 1 ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIMORA_WERROR="$werror" -DMIMORA_SANITIZE=ON
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit
fi
