#!/bin/sh
# Parse throughput (node, one core) then the render timings in Chromium.
set -e
cd "$(dirname "$0")"
node parse.mjs
node render.mjs
