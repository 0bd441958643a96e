#!/usr/bin/env bash
# Past one machine: fan-out and send throughput of two servers sharing one PostgreSQL and one
# Redis, against one server on SQLite and one on PostgreSQL + Redis, in the same run. 1 000
# subscribers (readers on WebSockets) are spread over the servers; senders post as fast as they
# can, then at half that rate for the delay. Prints the figures and their ratios; asserts nothing.
# Environment: LW_BUILD_DIR (build), LW_SERVER_BIN and LW_LOAD_BIN (default: in LW_BUILD_DIR/bin),
# LW_BENCH_READERS (1000), LW_BENCH_SENDERS (8), LW_BENCH_SECONDS (5), LW_BENCH_THREADS (threads
# per server; default 2).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${LW_BUILD_DIR:-$root/build}"
bin="${LW_SERVER_BIN:-$build/bin/lumenwick-server}"
load="${LW_LOAD_BIN:-$build/bin/lw_bench_messages}"
if [ -z "${LW_SERVER_BIN:-}" ] || [ -z "${LW_LOAD_BIN:-}" ]; then
  cmake --build "$build" --target lumenwick-server lw_bench_messages >/dev/null
fi
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
export LW_BENCH_READERS="${LW_BENCH_READERS:-1000}" LW_BENCH_HISTORY_CONNECTIONS=0
threads="${LW_BENCH_THREADS:-2}"
tmp="$(mktemp -d)"
chmod 755 "$tmp"
# Each server's pid goes in a file: start_server runs in a command substitution's subshell.
stop_servers() {
  for f in "$tmp"/*.pid; do
    [ -f "$f" ] || continue
    kill "$(cat "$f")" 2>/dev/null || true
    while kill -0 "$(cat "$f")" 2>/dev/null; do sleep 0.05; done
    rm -f "$f"
  done
}
cleanup() {
  stop_servers
  bash "$root/scripts/engines.sh" stop "$tmp/engines" >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

bash "$root/scripts/engines.sh" start "$tmp/engines"
pg_url="$(grep '^LW_TEST_PG_URL=' "$tmp/engines/env" | cut -d= -f2-)"
redis_url="$(grep '^LW_TEST_REDIS_URL=' "$tmp/engines/env" | cut -d= -f2-)"
head -c 32 /dev/urandom >"$tmp/secret.key"
mkdir -p "$tmp/uploads"
pg_bin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)"
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
psql_admin() { as_owner "$pg_bin/psql" -q -h "$tmp/engines" -d postgres -c "$1" >/dev/null; }

# Starts a server with the given options; echoes its URL.
start_server() {
  local name="$1"
  shift
  "$bin" --listen 127.0.0.1:0 --data "$tmp/$name" --threads "$threads" --login-attempts 1000000 \
    --max-connections-per-address 100000 "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" &
  echo $! >"$tmp/$name.pid"
  for _ in $(seq 200); do
    url=$(grep -o 'http://[0-9.]*:[0-9]*' "$tmp/$name.out" 2>/dev/null | head -1 || true)
    [ -n "$url" ] && { echo "$url"; return; }
    sleep 0.05
  done
  echo "server $name did not start: $(cat "$tmp/$name.err")" >&2
  exit 1
}
# Runs the load; echoes "accepted delivered paced p50 p99".
measure() {
  LW_BENCH_FIGURES_OUT="$tmp/figures" "$load" "$@" >"$tmp/load.out" 2>"$tmp/load.err" ||
    { cat "$tmp/load.err" >&2; exit 1; }
  cat "$tmp/figures"
}
cluster_options() {
  echo --database "postgresql:///$1?host=$tmp/engines&user=$(grep -o 'user=[^&]*' "$tmp/engines/env" | head -1 | cut -d= -f2)" \
    --redis "$redis_url" --uploads "$tmp/uploads" --secret-key-file "$tmp/secret.key"
}

echo "readers: $LW_BENCH_READERS, senders: ${LW_BENCH_SENDERS:-8}, ${LW_BENCH_SECONDS:-5} s per phase, $threads network thread(s) per server, $(nproc) cores" >&2

url=$(start_server sqlite)
sqlite=$(measure "$url")
stop_servers

psql_admin "CREATE DATABASE one"
url=$(start_server pg $(cluster_options one))
pg_one=$(measure "$url")
stop_servers

psql_admin "CREATE DATABASE two"
a=$(start_server node-a $(cluster_options two))
b=$(start_server node-b $(cluster_options two))
pg_two=$(measure "$a" "$b")
stop_servers

f() { echo "$1" | cut -d' ' -f"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
printf '%-44s %12s %12s %12s\n' "" "SQLite, 1" "PG+Redis, 1" "PG+Redis, 2"
printf '%-44s %12.0f %12.0f %12.0f\n' "POST accepted /s" "$(f "$sqlite" 1)" "$(f "$pg_one" 1)" "$(f "$pg_two" 1)"
printf '%-44s %12.0f %12.0f %12.0f\n' "messages delivered to all readers /s" "$(f "$sqlite" 2)" "$(f "$pg_one" 2)" "$(f "$pg_two" 2)"
printf '%-44s %12.0f %12.0f %12.0f\n' "deliveries (frames) /s" \
  "$(awk -v m="$(f "$sqlite" 2)" -v r="$LW_BENCH_READERS" 'BEGIN{print m*r}')" \
  "$(awk -v m="$(f "$pg_one" 2)" -v r="$LW_BENCH_READERS" 'BEGIN{print m*r}')" \
  "$(awk -v m="$(f "$pg_two" 2)" -v r="$LW_BENCH_READERS" 'BEGIN{print m*r}')"
printf '%-44s %12.0f %12.0f %12.0f\n' "paced rate /s" "$(f "$sqlite" 3)" "$(f "$pg_one" 3)" "$(f "$pg_two" 3)"
printf '%-44s %12.1f %12.1f %12.1f\n' "POST -> delivery p99 ms (paced)" "$(f "$sqlite" 5)" "$(f "$pg_one" 5)" "$(f "$pg_two" 5)"
echo
echo "two servers / one SQLite server, deliveries:  $(ratio "$(f "$pg_two" 2)" "$(f "$sqlite" 2)")   (target >= 1.6 with a machine's cores per server)"
echo "two servers / one PG+Redis server, deliveries: $(ratio "$(f "$pg_two" 2)" "$(f "$pg_one" 2)")"
echo "PostgreSQL / SQLite, POST accepted (one server): $(ratio "$(f "$pg_one" 1)" "$(f "$sqlite" 1)")"
