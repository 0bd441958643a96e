#!/usr/bin/env bash
# Start-up time and memory of the desktop host against Chromium in app mode. Prints figures only.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD:-$root/build}"
exec /usr/bin/python3 -B "$root/bench/host/run.py" --host-bin "${LW_HOST_BIN:-$build/bin/lumenwick}" "$@"
