#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent and non-interactive: runs apt-get only when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-webengine-dev qt6-webchannel-dev qt6-qpa-plugins libqt6svg6 libgl-dev
  libbrotli-dev libsodium-dev libboost-dev libboost-system-dev nlohmann-json3-dev
  libsqlite3-dev libssl-dev libgtest-dev libgmock-dev
  # the distributed form: PostgreSQL and Redis (client libraries, and servers the tests start), and
  # the proxy of its cluster tests
  libpq-dev libhiredis-dev postgresql redis-server nginx
  # package
  dpkg-dev file
  # one C++ style and its checks: the cpp_format test, `make tidy`
  clang-format clang-tidy
  # tests: browser, virtual display, private D-Bus session and its helpers
  chromium xvfb xauth dbus dbus-bin dbus-daemon python3 python3-dbus python3-gi python3-xlib
  x11-utils xdotool xclip fonts-dejavu-core
  fonts-noto-color-emoji  # run: the interface uses emoji as icons
  # tests: certificates for the link-preview fetcher's TLS checks; the system's authorities
  openssl ca-certificates
  # benchmarks
  wrk
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Vite 7 needs Node.js 20.19 or newer; Debian 12's own nodejs is too old.
need_node() {
  command -v node >/dev/null 2>&1 || return 0
  node -e 'const [a,b]=process.versions.node.split(".").map(Number);process.exit(a>20||(a===20&&b>=19)?1:0)'
}
if need_node; then
  echo "Node.js 20.19 or newer is required (found: $(node --version 2>/dev/null || echo none))." >&2
  exit 1
fi
