#!/usr/bin/env bash
# Throw-away PostgreSQL and Redis servers for the tests, on Unix sockets in one folder, no TCP:
#   scripts/engines.sh start DIR   → DIR/env holds LW_TEST_PG_URL and LW_TEST_REDIS_URL
#   scripts/engines.sh stop DIR    → both stopped and DIR removed
# PostgreSQL refuses to run as root: as root the cluster belongs to the system's postgres user.
set -euo pipefail
cmd="${1:-}"
dir="${2:-}"
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  [ -d "$dir" ] || return 0
  if [ -f "$dir/pg/postmaster.pid" ]; then as_owner "$pg_bin/pg_ctl" -D "$dir/pg" -m immediate stop >/dev/null 2>&1 || true; fi
  if [ -f "$dir/redis.pid" ]; then kill "$(cat "$dir/redis.pid")" 2>/dev/null || true; fi
  rm -rf "$dir"
}

start() {
  [ -x "$pg_bin/initdb" ] || { echo "PostgreSQL is missing (Debian package postgresql)" >&2; exit 1; }
  command -v redis-server >/dev/null || { echo "Redis is missing (Debian package redis-server)" >&2; exit 1; }
  stop
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  local user
  user="$(id -un)"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres "$dir"
    user=postgres
  fi
  as_owner "$pg_bin/initdb" -D "$dir/pg" --auth=trust --username="$user" -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  # Speed over durability: the data lives for one test run.
  as_owner "$pg_bin/pg_ctl" -D "$dir/pg" -l "$dir/pg.log" -w -t 60 \
    -o "-c listen_addresses='' -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
    start >/dev/null || { cat "$dir/pg.log" >&2; exit 1; }
  redis-server --port 0 --unixsocket "$dir/redis.sock" --unixsocketperm 777 --save '' --appendonly no \
    --daemonize yes --pidfile "$dir/redis.pid" --logfile "$dir/redis.log" --dir "$dir"
  for _ in $(seq 100); do [ -S "$dir/redis.sock" ] && break; sleep 0.05; done
  [ -S "$dir/redis.sock" ] || { cat "$dir/redis.log" >&2; exit 1; }
  {
    echo "LW_TEST_PG_URL=postgresql:///postgres?host=$dir&user=$user"
    echo "LW_TEST_REDIS_URL=unix://$dir/redis.sock"
  } >"$dir/env"
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
