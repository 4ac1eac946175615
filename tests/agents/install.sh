#!/usr/bin/env bash
# Installs the pinned agent clients (the MCP SDK, Codex, Claude Code, Gemini CLI) into a
# build tree with `npm ci`, from this folder's lock file. Usage: install.sh <build folder>
# The scripts that drive them are copied beside node_modules (ES modules find packages
# from where they lie); npm runs only when the lock file differs from the installed one.
set -euo pipefail
here="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd -P)"
target="${1:?usage: install.sh <build folder>}/agents"
if ! command -v npm >/dev/null; then
    echo "npm is not installed; the tests against real agent clients need it" >&2
    exit 1
fi
mkdir -p -- "$target"
cp -- "$here"/*.mjs "$target/"
if [[ -d "$target/node_modules" ]] && cmp -s "$here/package-lock.json" "$target/package-lock.json"; then
    exit 0
fi
cp -- "$here/package.json" "$here/package-lock.json" "$target/"
cd -- "$target"
npm ci --no-audit --no-fund --loglevel=error
