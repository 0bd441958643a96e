#!/bin/sh
# Parse throughput (node, one core), the render timings in Chromium, then large code blocks.
set -e
cd "$(dirname "$0")"
node parse.mjs
node render.mjs
node code.mjs
