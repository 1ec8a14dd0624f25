#!/usr/bin/env bash
# Benchmark of the embedded asset table: look-up plus decompression throughput, the table's size
# in the binary against the raw files, and the time to generate and compile the table.
# Usage: bench/assets/run.sh [build-dir]   (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNIMBRA_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target asset_bench asset_table_gen >/dev/null

"$build/shell/asset_bench"

object=$(find "$build/shell" -name 'page_assets.cpp.o' | head -1)
echo "table object file:             $(stat -c %s "$object") bytes ($(size -A "$object" | awk '/^\.rodata/ {print $2}') in .rodata)"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
gen=() comp=()
for run in 1 2 3 4 5; do
  start=$(date +%s.%N)
  "$build/shell/asset_table_gen" --out "$tmp/page_assets.cpp" --namespace nimbra::app --symbol embedded_page_assets \
    --require /index.html . index.html lut-generator assets
  mid=$(date +%s.%N)
  c++ -std=c++20 -O3 -DNDEBUG -Ishell -c "$tmp/page_assets.cpp" -o "$tmp/page_assets.o"
  end=$(date +%s.%N)
  gen+=("$(awk "BEGIN {print $mid - $start}")") comp+=("$(awk "BEGIN {print $end - $mid}")")
done
echo "generation:                    $(printf '%s\n' "${gen[@]}" | median) s (median of 5)"
echo "compilation (-O3):             $(printf '%s\n' "${comp[@]}" | median) s (median of 5)"
echo "generated source:              $(stat -c %s "$tmp/page_assets.cpp") bytes"
