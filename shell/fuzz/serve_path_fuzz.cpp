// libFuzzer target: any request target is answered, from an entry of the page's table, with one of
// the content types the contract can give.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "framework/asset_serving.h"

namespace nimbra::app {
extern const framework::AssetTableDescriptor embedded_page_assets;
}

using namespace nimbra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const framework::EmbeddedAssets assets(app::embedded_page_assets);
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  for (const std::string_view target : {input, framework::request_target_of_url(input)}) {
    const auto served = framework::serve_asset(assets, target);
    if (!served) std::abort();
    const framework::AssetEntry* entry = framework::find_asset(app::embedded_page_assets, served->key);
    if (!entry || assets.get(served->key) != served->body) std::abort();
    if (served->content_type.empty()) std::abort();
  }
  return 0;
}
