#!/usr/bin/env bash
# Runs a command in a window session of its own: Xvfb with a small window manager, and HOME and
# the XDG folders in a temporary folder that is removed afterwards.
set -euo pipefail
scratch=$(mktemp -d)
pids=()
# Keeps the command's exit status. WebKit's helper processes end a moment after the command and
# may write their caches until then: the folder goes once no process started with it is left.
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  for _ in $(seq 100); do
    env -i grep -qsF -- "$scratch/" /proc/[0-9]*/environ || break
    sleep 0.1
  done
  for _ in $(seq 50); do rm -rf "$scratch" 2>/dev/null && break; sleep 0.1; done
  exit "$status"
}
trap cleanup EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
       XDG_CACHE_HOME=$scratch/cache XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$scratch/downloads"
chmod 700 "$XDG_RUNTIME_DIR"
echo "XDG_DOWNLOAD_DIR=\"$scratch/downloads\"" > "$XDG_CONFIG_HOME/user-dirs.dirs"
export DBUS_SESSION_BUS_ADDRESS=disabled: NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY XAUTHORITY

# Xvfb picks a free display itself and writes its number once it accepts clients, so that
# sessions started side by side never race for one number.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
for _ in $(seq 600); do
  [ -n "$(head -n1 "$scratch/display")" ] && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$scratch/display")"
[ "$DISPLAY" != ":" ] || { echo "Xvfb gave no display" >&2; exit 1; }

# Wait until openbox has taken the screen: it names itself on the root window. On a busy machine
# it can end before that; it is started again, and its messages show if it never takes it.
start_openbox() {
  openbox --sm-disable >/dev/null 2>>"$scratch/openbox.log" &
  pids+=($!)
}
start_openbox
for _ in $(seq 600); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "${pids[-1]}" 2>/dev/null || start_openbox
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
  { echo "openbox never took the screen" >&2; cat "$scratch/openbox.log" >&2; exit 1; }

"$@"
