// The hub origin: the only web origin whose addresses zk_fetch requests.
// This file is the one place it is written down; the desktop page script's hub constant is
// generated from HUB_PREFIX (without its final "/").
#pragma once

#include <string_view>

namespace nimbra::app {

inline constexpr std::string_view HUB_PREFIX = "https://zkhub.nimbra-lutgenerator.example.com/";

static_assert(HUB_PREFIX.size() == 46, "scheme, a 37-byte host and the final slash");

}  // namespace nimbra::app
