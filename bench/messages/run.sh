#!/usr/bin/env bash
# Channel messages under load against a real lumenwick-server (SQLite in WAL mode, on a fresh data
# folder): POST accepted per second and delivered to 100 readers over real WebSockets, the delay
# from POST to delivery at half that rate, and GET of the latest 50 with wrk over 64 connections.
# Prints the figures beside their targets; asserts nothing.
# Environment: LW_BUILD_DIR (build), LW_SERVER_BIN and LW_LOAD_BIN (default: in LW_BUILD_DIR/bin),
# LW_BENCH_READERS (100), LW_BENCH_SENDERS (8), LW_BENCH_SECONDS (5), LW_BENCH_HISTORY_CONNECTIONS (64).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${LW_BUILD_DIR:-$root/build}"
bin="${LW_SERVER_BIN:-$build/bin/lumenwick-server}"
load="${LW_LOAD_BIN:-$build/bin/lw_bench_messages}"
if [ -z "${LW_SERVER_BIN:-}" ] || [ -z "${LW_LOAD_BIN:-}" ]; then
  cmake --build "$build" --target lumenwick-server lw_bench_messages >/dev/null
fi
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
tmp="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT

# Registrations of the readers all come from this address: the per-address limit is raised.
"$bin" --listen 127.0.0.1:0 --data "$tmp/data" --threads 2 --login-attempts 100000 >"$tmp/out" 2>"$tmp/err" &
pid=$!
url=""
for _ in $(seq 100); do
  url=$(grep -o 'http://[0-9.]*:[0-9]*' "$tmp/out" 2>/dev/null | head -1 || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "server did not start: $(cat "$tmp/err")" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (Debian package wrk)" >&2; exit 1; }
LW_BENCH_HISTORY_OUT="$tmp/history" "$load" "$url"
connections="${LW_BENCH_HISTORY_CONNECTIONS:-64}"
figures=$(LW_BENCH_PATH="$(sed -n 1p "$tmp/history")" LW_BENCH_TOKEN="$(sed -n 2p "$tmp/history")" \
  LW_BENCH_REPORT="$root/bench/server-auth/report.lua" \
  wrk -t2 -c"$connections" -d"${LW_BENCH_SECONDS:-5}s" -s "$root/bench/messages/history.lua" "$url" | grep -E '^requests=')
field() { echo "$figures" | grep -oE "$1=[0-9.]+" | cut -d= -f2; }
printf '%-46s %14.0f %14s\n' "history GET latest 50 /s (wrk -c$connections)" "$(field rate)" ">= 10000"
printf '%-46s %14.1f %14s\n' "history p50 ms" "$(field p50_ms)" ""
printf '%-46s %14.1f %14s\n' "history p99 ms" "$(field p99_ms)" "<= 10"
[ "$(field errors)" = "0" ] || echo "history: $(field errors) failed requests"
