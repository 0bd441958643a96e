#!/usr/bin/env bash
# Gateway fan-out: lumenwick-server against a minimal Node `ws` broadcast server, same load.
# Prints one JSON line per run and a summary; asserts nothing.
# Environment: LW_SERVER_BIN, LW_BENCH_SECONDS (default 10), LW_BENCH_SIZES (default "100 1000 5000").
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${LW_SERVER_BIN:-$root/build/bin/lumenwick-server}"
seconds="${LW_BENCH_SECONDS:-10}"
sizes="${LW_BENCH_SIZES:-100 1000 5000}"
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
cd "$root/e2e"   # so that `ws` resolves from e2e/node_modules
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"; kill $(jobs -p) 2>/dev/null || true' EXIT

start() { # start COMMAND... ; sets url and pid
  "$@" > "$tmp/out" 2>"$tmp/err" &
  pid=$!
  for _ in $(seq 100); do
    url=$(grep -o 'http://[0-9.]*:[0-9]*' "$tmp/out" 2>/dev/null | head -1 || true)
    [ -n "$url" ] && return 0
    sleep 0.1
  done
  echo "server did not start: $(cat "$tmp/err")" >&2
  exit 1
}

for n in $sizes; do
  rm -rf "$tmp/data"
  start "$bin" --listen 127.0.0.1:0 --data "$tmp/data" --threads 2
  node "$root/bench/gateway/load.mjs" lumenwick "$url" "$n" "$seconds" "$pid" | tee -a "$tmp/results"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  start node "$root/bench/gateway/baseline.mjs"
  node "$root/bench/gateway/load.mjs" baseline "$url" "$n" "$seconds" "$pid" | tee -a "$tmp/results"
  kill "$pid"; wait "$pid" 2>/dev/null || true
done

node -e '
const lines = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map(JSON.parse);
for (const r of lines.filter((l) => l.kind === "lumenwick")) {
  const b = lines.find((l) => l.kind === "baseline" && l.connections === r.connections);
  console.log(`N=${r.connections}: lumenwick ${r.deliveredPerSecond}/s (p50 ${r.p50ms} ms, p99 ${r.p99ms} ms, ${r.idleKiBPerConnection} KiB/idle conn)` +
    (b ? ` | ws baseline ${b.deliveredPerSecond}/s (p50 ${b.p50ms} ms, p99 ${b.p99ms} ms, ${b.idleKiBPerConnection} KiB/idle conn) | ratio ${(r.deliveredPerSecond / b.deliveredPerSecond).toFixed(2)}` : ""));
}' "$tmp/results"
