#!/usr/bin/env bash
# Makes the page's demo pictures (lut-generator/demo-images.js) and the scene picture that
# the tests compare the decoded still with (tools/demo/scene.png).
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! /usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends python3-numpy python3-pil
fi
exec /usr/bin/python3 tools/demo/make_demo_images.py
