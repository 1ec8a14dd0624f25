#!/usr/bin/env bash
# Runs a command in a window session of its own: Xvfb with a small window manager, and HOME and
# the XDG folders in a temporary folder that is removed afterwards.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
       XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$scratch/downloads"
chmod 700 "$XDG_RUNTIME_DIR"
echo "XDG_DOWNLOAD_DIR=\"$scratch/downloads\"" > "$XDG_CONFIG_HOME/user-dirs.dirs"
export DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
  bash -c 'openbox --sm-disable >/dev/null 2>&1 & sleep 0.3; "$@"; status=$?; kill %1 2>/dev/null; exit $status' bash "$@"
