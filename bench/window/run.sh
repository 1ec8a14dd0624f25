#!/usr/bin/env bash
# Window benchmark: start-up (process start to first paint and to the page's start-up having
# run), resident memory of all processes with the demo loaded, and a 65-point export from the
# click to the file on disk, for the app and for a bare WebKitGTK window showing the same page.
# Usage: bench/window/run.sh [runs]   (BUILD_DIR selects the build folder, default build)
#        bench/window/run.sh rest     the window at rest instead (bench/window/rest-bench.js)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNIMBRA_TESTS=ON >/dev/null
cmake --build "$build" --target nimbra-lut-generator-webdriver -j4 >/dev/null
mkdir -p "$build/bench"
cc -O2 -o "$build/bench/bare-window" bench/window/bare-window.c $(pkg-config --cflags --libs webkit2gtk-4.1)
NIMBRA_WEBDRIVER_APP="$PWD/$build/shell/nimbra-lut-generator-webdriver" \
NIMBRA_BARE_WINDOW="$PWD/$build/bench/bare-window" \
  node "bench/window/$([ "${1:-}" = rest ] && echo rest-bench.js || echo window-bench.js)" "$@"
