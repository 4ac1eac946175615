#!/usr/bin/env bash
# Renders every preview fixture in the light and the dark palette into docs/renders/
# (or the folder given second), with the mimora-preview of a build folder (default build).
# Fails when any render raises a QML warning.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="${2:-docs/renders}"
preview="$build/bin/mimora-preview"
[ -x "$preview" ] || { echo "no $preview: build the mimora-preview target first" >&2; exit 2; }
mkdir -p "$out"
status=0
for name in $("$preview" --list); do
  "$preview" "$name" -o "$out/$name.png" || status=1
  "$preview" "$name" --dark -o "$out/$name-dark.png" || status=1
done
exit $status
