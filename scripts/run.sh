#!/usr/bin/env bash
# Installs what the application needs, builds it and opens its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh app
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNIMBRA_TESTS=OFF
cmake --build build -j"$(nproc)" --target nimbra-lut-generator
exec build/shell/nimbra-lut-generator
