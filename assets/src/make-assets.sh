#!/usr/bin/env bash
# Regenerates the committed artwork and font files: logos and icons from artwork.svg, the Benzin
# font files from Debian's League Spartan, and the page's qv-theme block from those font files.
# Not part of the build or the tests; run it after changing a source here and commit the results.
set -euo pipefail
cd "$(dirname "$0")"

NEEDED=(librsvg2-bin python3-pil python3-fonttools fonts-league-spartan)
missing=()
for p in "${NEEDED[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Debian's own Python, which has the packages above.
/usr/bin/python3 make_fonts.py
/usr/bin/python3 make_theme.py
/usr/bin/python3 make_art.py
