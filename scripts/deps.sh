#!/usr/bin/env bash
# Installs what building, running and testing the project needs, from Debian's and npm's registries.
# Usage: scripts/deps.sh app   (build and run the application)
#        scripts/deps.sh test  (everything the tests and benchmarks need as well)
set -euo pipefail
cd "$(dirname "$0")/.."

APP_PACKAGES=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev libegl-dev libgles-dev
  libcurl4-openssl-dev libssl-dev ca-certificates
  libbrotli-dev nlohmann-json3-dev
  python3
)
TEST_PACKAGES=(
  libgtest-dev libgmock-dev
  libcpp-httplib-dev openssl curl
  clang libclang-rt-14-dev
  binutils-mingw-w64-x86-64
  xvfb xauth dbus-x11 openbox xdotool x11-utils x11-apps
  webkit2gtk-driver desktop-file-utils
  chromium
  libjavascriptcoregtk-4.0-bin
)

packages=("${APP_PACKAGES[@]}")
if [ "${1:-app}" = test ]; then
  packages+=("${TEST_PACKAGES[@]}")
  # Node.js may come from elsewhere with npm bundled; Debian's packages only where it is missing.
  command -v node >/dev/null || packages+=(nodejs)
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update
  apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
fi

if [ "${1:-app}" = test ]; then
  npm ci --no-audit --no-fund
fi
