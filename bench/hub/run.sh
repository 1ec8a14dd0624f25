#!/usr/bin/env bash
# Prints requests per second and median latency of zk_fetch and of the curl command line
# against a local HTTPS server, for a small and an 8 MiB body.
# Usage: bench/hub/run.sh [runs]   (BUILD_DIR selects the build folder, default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target hub_bench -j"$(nproc)" >/dev/null
"$(find "$build" -name hub_bench -type f -executable | head -n 1)" "$@"
