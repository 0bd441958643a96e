#!/usr/bin/env bash
# Starts the server on 127.0.0.1:8080 with its data in ./var and opens the desktop host on it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="${BUILD:-build}"
listen="${LW_LISTEN:-127.0.0.1:8080}"
mkdir -p var

server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null; true; }
trap cleanup EXIT INT TERM

if [ -x "$build/bin/lumenwick-server" ]; then
  "$build/bin/lumenwick-server" --listen "$listen" --data var --client-dir client/dist \
    --allow-origin "lumenwick-app://app" &
  server_pid=$!
  sleep 0.5
  kill -0 "$server_pid" 2>/dev/null || { echo "Le serveur n'a pas pu démarrer sur $listen." >&2; exit 1; }
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/bin/lumenwick" "$@"
else
  echo "Aucun écran disponible : ouvrez http://$listen dans un navigateur."
  [ -n "$server_pid" ] && wait "$server_pid"
fi
