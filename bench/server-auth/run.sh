#!/usr/bin/env bash
# Sign-ins per second and authenticated GET /api/users/me per second against a real
# lumenwick-server on loopback, with wrk. Builds nothing: point LW_SERVER_BIN at a built binary
# (default: build/bin, then build-server/bin). Prints figures; asserts nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
bin="${LW_SERVER_BIN:-}"
for candidate in "$root/build/bin/lumenwick-server" "$root/build-server/bin/lumenwick-server"; do
  [[ -z "$bin" && -x "$candidate" ]] && bin="$candidate"
done
[[ -x "$bin" ]] || { echo "lumenwick-server not found; build it first or set LW_SERVER_BIN" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (Debian package wrk)" >&2; exit 1; }

duration="${LW_BENCH_SECONDS:-10}"
data="$(mktemp -d)"
out="$data/server.out"
# The per-address sign-in limit would stop a load test from one address after 30 tries.
"$bin" --listen 127.0.0.1:0 --data "$data/db" --login-attempts 1000000000 >"$out" 2>"$data/server.err" &
pid=$!
cleanup() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$data"; }
trap cleanup EXIT
for _ in $(seq 100); do [[ -s "$out" ]] && break; sleep 0.05; done
addr="$(head -1 "$out" | grep -oE '[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+:[0-9]+')"
base="http://$addr"

token=$(python3 - "$base" <<'PY'
import json, sys, urllib.request
req = urllib.request.Request(sys.argv[1] + "/api/auth/register", method="POST",
    data=json.dumps({"username": "bench", "email": "bench@example.org",
                     "password": "bench-password-1"}).encode(),
    headers={"Content-Type": "application/json"})
print(json.load(urllib.request.urlopen(req))["access_token"])
PY
)

load="$(cut -d" " -f1-3 /proc/loadavg)"
echo "lumenwick-server auth benchmark on $addr ($(nproc) cores, ${duration}s per run)"
echo "argon2id: libsodium INTERACTIVE cost, opslimit 2, memlimit 64 MiB, 2 hashing workers"
export LW_BENCH_DIR="$here" LW_BENCH_TOKEN="$token"

echo "== sign-ins (POST /api/auth/login, 4 connections)"
wrk -t2 -c4 -d"${duration}s" -s "$here/login.lua" "$base" | grep -E '^requests='
echo "== authenticated reads (GET /api/users/me, 32 connections)"
wrk -t2 -c32 -d"${duration}s" -s "$here/me.lua" "$base" | grep -E '^requests='
echo "load average before the runs: $load"
echo "server peak resident memory: $(grep VmHWM /proc/$pid/status | awk '{print $2, $3}')"
