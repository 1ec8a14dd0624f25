#!/bin/bash
# Runs large-still-bench.js in WebKit's MiniBrowser (the web view of the desktop window) under
# Xvfb with a small window manager, with home and XDG folders in a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime"
chmod 700 "$tmp/runtime"
export HOME="$tmp" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" \
  XDG_RUNTIME_DIR="$tmp/runtime" DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1
exec xvfb-run -a -s '-screen 0 1920x1080x24' bash -c \
  'openbox --sm-disable >/dev/null 2>&1 & wm=$!; sleep 0.5; node bench/page/large-still-bench.js webkit; rc=$?; kill $wm; exit $rc'
