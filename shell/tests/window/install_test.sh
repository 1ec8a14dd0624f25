#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a Linux desktop needs to find the app.
set -euo pipefail
build_dir=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/nimbra-lut-generator"
desktop-file-validate --no-hints "$prefix/share/applications/nimbra-lut-generator.desktop"
for size in 16 24 32 48 64 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/nimbra-lut-generator.png"
  test -f "$icon"
  # The icon is a PNG of exactly that size.
  [ "$(head -c 24 "$icon" | tail -c 8 | od -An -tu1 | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}')" = "${size}x${size}" ]
done
echo "installed: executable, desktop entry, icons"
