// Look-up plus decompression over the page's embedded table, as the app-asset protocol does it.
// Prints the median of several runs: requests per second and decompressed MB/s, for every stored
// file in turn, and the table's size against the raw files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/asset_serving.h"

namespace nimbra::app {
extern const framework::AssetTableDescriptor embedded_page_assets;
}

using namespace nimbra;

int main() {
  const framework::AssetTableDescriptor& table = app::embedded_page_assets;
  const framework::EmbeddedAssets assets(table);
  std::vector<std::string> requests;
  std::size_t raw = 0, compressed = 0, paths = 0;
  for (const framework::AssetEntry& entry : table.entries) {
    requests.emplace_back(entry.path_view());
    raw += assets.get(entry.path_view())->size();
    compressed += entry.data_size;
    paths += entry.path_size;
  }

  using clock = std::chrono::steady_clock;
  std::vector<double> rates, throughputs;
  for (int run = 0; run < 7; ++run) {
    std::size_t served = 0, bytes = 0;
    const auto start = clock::now();
    double seconds = 0;
    while (seconds < 0.3) {
      for (const std::string& request : requests) {
        bytes += framework::serve_asset(assets, request)->body.size();
        ++served;
      }
      seconds = std::chrono::duration<double>(clock::now() - start).count();
    }
    rates.push_back(served / seconds);
    throughputs.push_back(bytes / seconds / 1e6);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const std::size_t index =
      table.entries.size() * sizeof(framework::AssetEntry) + table.displacements.size() * 4;
  std::printf("files in the table:            %zu\n", table.entries.size());
  std::printf("raw files:                     %zu bytes\n", raw);
  std::printf("table data (streams+paths+index): %zu bytes (%.1f %% of raw)\n", compressed + paths + index,
              100.0 * (compressed + paths + index) / raw);
  std::printf("look-up + decompression:       %.0f requests/s, %.1f MB/s (median of 7)\n", median(rates),
              median(throughputs));
  return 0;
}
