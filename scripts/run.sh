#!/usr/bin/env bash
# Installs what the application needs, builds it and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh app
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DNIMBRA_TESTS=OFF
cmake --build build -j"$(nproc)"
if [ -x build/shell/nimbra-lut-generator ]; then
  exec build/shell/nimbra-lut-generator
fi
# The desktop window is not built yet: serve the page to a browser on this machine instead.
echo "Die Desktop-Anwendung folgt; die Seite läuft unter http://localhost:8765/"
exec python3 -m http.server 8765 --bind 127.0.0.1
