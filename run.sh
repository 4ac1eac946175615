#!/usr/bin/env bash
# Builds Mimora with its helper, the service control tool and the installer, and starts
# it on this machine's defaults. The first-run screen then installs the helper.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
mimora_ensure_packages "${MIMORA_BUILD_PACKAGES[@]}" "${MIMORA_RUNTIME_PACKAGES[@]}"

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIMORA_BUILD_TESTS=OFF >/dev/null
cmake --build build-run -j "$(nproc)"
exec build-run/bin/mimora "$@"
