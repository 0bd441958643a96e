#!/bin/sh
# Boot time of the signed-in client and its initial JavaScript, in Chromium against a real server.
# LW_SERVER_BIN overrides build/bin/lumenwick-server; the client is served from client/dist.
set -e
cd "$(dirname "$0")"
node boot.mjs
