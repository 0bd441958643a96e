#!/usr/bin/env bash
# Every test of the project: C++ units, client checks, host integration under Xvfb, end to end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${BUILD:-build}"
# Unit suites first (fast, parallel), then the rest one at a time: they start windows and servers.
ctest --test-dir "$build" --output-on-failure --no-tests=error -L 'unit|client' -j2
ctest --test-dir "$build" --output-on-failure -LE 'unit|client'
