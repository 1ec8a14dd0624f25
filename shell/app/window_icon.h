// The default window icon: our icon at the system's icon size, as RGBA pixels, or nothing.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "framework/assets.h"
#include "framework/rgba_image.h"

namespace nimbra::app {

inline constexpr int kIconResource = 32512;
inline constexpr int kMetricIconWidth = 11;
inline constexpr int kMetricIconHeight = 12;

using RgbaImage = framework::RgbaImage;

// The colour and mask bitmaps of a loaded icon, 32 bits per pixel in BGRA order, top row first.
// A monochrome icon has no colour bitmap.
struct IconBitmaps {
  std::optional<std::vector<unsigned char>> colour;
  std::function<std::vector<unsigned char>()> read_mask;
};

// What the icon layer asks of the system.
struct IconSystem {
  std::function<int(int metric)> metric;
  // Our icon resource at exactly width × height, or nothing when it does not load.
  std::function<std::optional<IconBitmaps>(int width, int height)> load_icon;
};

// The pixel rules, in place: when every alpha byte is 0 the alpha comes from the mask (mask byte 0
// opaque, anything else transparent, over the smaller pixel count), and the mask is read only
// then; then BGRA becomes RGBA.
void apply_icon_pixel_rules(std::span<unsigned char> bgra,
                            const std::function<std::vector<unsigned char>()>& read_mask);

// The icon at the system's icon size (32 for a size that is not positive); nothing on any failure.
std::optional<RgbaImage> load_default_window_icon(const IconSystem& system);

// Our icon at every size the embedded icon files hold, each decoded at its own size, smallest
// first; a file that does not decode is left out.
std::vector<RgbaImage> embedded_icon_images(const framework::AssetTableDescriptor& icon_files);

// The desktop's icon layer: icon size 32, our icon taken from the embedded icon files (PNG images
// of several sizes), the nearest larger image scaled to the size asked for.
IconSystem embedded_icon_system(const framework::AssetTableDescriptor& icon_files);

}  // namespace nimbra::app
