#!/usr/bin/env bash
# Installs what the build, the program and the tests need on Debian 12.
# Idempotent: a machine that has everything is left alone and this returns
# at once.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git python3
  # the compiler of every preset, with its sanitizer runtimes
  clang-14 libclang-rt-14-dev
  # formatting and lint (make lint, make tidy)
  clang-format-14 clang-tidy-14
  # libraries
  libboost1.81-dev libboost-url1.81-dev libssl-dev nlohmann-json3-dev libicu-dev
  libbrotli-dev libsodium-dev libcurl4-openssl-dev libpng-dev
  libglib2.0-dev libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libgtest-dev libgmock-dev
  # running the window, and the desktop tests
  xvfb xauth dbus dbus-daemon dbus-x11 libgl1-mesa-dri
  # the screenshot `make run` saves of its virtual display, and the tray there
  x11-apps trayer
  # clicking through the window by hand or from the window tests
  xdotool
  # browser tests of the web client
  chromium
  # the namespace lab, and the peers the benchmarks compare against
  iproute2 nmap arp-scan
  # the untrusted TLS server of the updater's transfer tests
  openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages, pinned by the lock file. Reinstalled only when the lock changed.
stamp=node_modules/.package-lock.json
if [ ! -f "$stamp" ] || [ package-lock.json -nt "$stamp" ]; then
  echo "setup: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
fi
