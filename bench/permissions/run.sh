#!/usr/bin/env bash
# What the permission rule costs on the delivery path: channel events to 1 000 members' connections
# with no roles, then with 20 roles and overwrites on the channel. Prints figures; asserts nothing.
# LW_BENCH_MEMBERS (1000), LW_BENCH_ROLES (20), LW_BENCH_SECONDS (1 per round), LW_BENCH_ROUNDS (5) change the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin="${LW_BENCH_BIN:-build/bin/lw_bench_permission_fanout}"
cmake --build build --target lw_bench_permission_fanout >/dev/null
exec "$bin"
