#!/usr/bin/env bash
# Runs `npm ci` in client/ and e2e/ when their lock file changed since the last install.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
for dir in client e2e; do
  cd "$root/$dir"
  stamp=node_modules/.lumenwick-lock.sha
  want=$(sha256sum package-lock.json | cut -d' ' -f1)
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
    continue
  fi
  npm ci --no-audit --no-fund --loglevel=error
  echo "$want" > "$stamp"
done
