#!/usr/bin/env bash
# Builds Mimora and starts it on this machine's defaults.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
mimora_ensure_packages "${MIMORA_BUILD_PACKAGES[@]}" "${MIMORA_RUNTIME_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIMORA_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target mimora
exec build/bin/mimora "$@"
