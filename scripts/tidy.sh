#!/usr/bin/env bash
# The .clang-tidy checks over the host's and the server's sources (not part of `make test`: slow).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD:-build}"
cd "$root"
exec run-clang-tidy -quiet -p "$build" -j "$(nproc)" "$root/(host|server)/(src|tests)/.*\.cpp$"
