// The small site under fixture/site, embedded by the same generator as the page.
#pragma once

#include "framework/assets.h"

namespace fixture {
extern const nimbra::framework::AssetTableDescriptor site_assets;
}  // namespace fixture
