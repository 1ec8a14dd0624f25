/*
 * Turns embedded PNG files into window icon pixels in RGBA order. decode_icon scales a PNG to a
 * requested size and yields BGRA colour plus a lazily read transparency mask.
 * apply_icon_pixel_rules uses that mask only when the colour has no alpha, then swaps to RGBA. The
 * icon system picks the closest embedded file for a size, and the default icon loader sizes,
 * checks and converts what it returns.
 */
#include "app/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace nimbra::app {
namespace {

// Deleter for unique_ptr, so pixbufs and loaders drop their reference on every return path.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Width of a PNG image from its header, or 0.
int png_width(std::span<const unsigned char> png) {
  // By the PNG layout, an 8-byte signature, a 4-byte length and "IHDR" come first, so bytes 16–19
  // hold the big-endian width. Data shorter than 24 bytes, or widths above 65536, give 0.
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) return 0;
  const unsigned long width =
      (static_cast<unsigned long>(png[16]) << 24) | (png[17] << 16) | (png[18] << 8) | png[19];
  return width > 65536 ? 0 : static_cast<int>(width);
}

// The smallest stored image at least `size` wide, else the largest.
std::optional<std::vector<unsigned char>> pick_icon_file(const framework::AssetTableDescriptor& files,
                                                         int size) {
  const framework::EmbeddedAssets assets(files);
  std::optional<std::vector<unsigned char>> best;
  int best_width = 0;
  for (const auto& [path, stream] : assets.list()) {
    if (!path.ends_with(".png")) continue;
    std::optional<std::vector<unsigned char>> png = framework::decompress_asset(stream);
    const int width = png ? png_width(*png) : 0;
    if (width == 0) continue;
    // While the best is narrower than size, any wider file wins; after that, only a narrower one
    // still at least size wins. Example with size 48 and files 16, 64, 256, 32: 16 is taken, then
    // 64; 256 and 32 lose, so 64 is returned.
    const bool better =
        !best || (best_width < size ? width > best_width : width >= size && width < best_width);
    if (better) {
      best = std::move(png);
      best_width = width;
    }
  }
  return best;
}

std::optional<IconBitmaps> decode_icon(const std::vector<unsigned char>& png, int width, int height) {
  std::unique_ptr<GdkPixbufLoader, GObjectUnref> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return std::nullopt;
  // Makes the loader scale the image to the requested size while decoding, which the size check
  // below depends on.
  gdk_pixbuf_loader_set_size(loader.get(), width, height);
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!written || !closed || !loaded) return std::nullopt;

  // Adding alpha guarantees four bytes per pixel, which the x * 4 indexing and the p[3] read rely
  // on.
  std::unique_ptr<GdkPixbuf, GObjectUnref> pixbuf(gdk_pixbuf_add_alpha(loaded, false, 0, 0, 0));
  if (!pixbuf || gdk_pixbuf_get_width(pixbuf.get()) != width ||
      gdk_pixbuf_get_height(pixbuf.get()) != height || gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8) {
    return std::nullopt;
  }
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const guchar* rows = gdk_pixbuf_read_pixels(pixbuf.get());
  std::vector<unsigned char> colour, mask;
  colour.reserve(static_cast<std::size_t>(width) * height * 4);
  mask.reserve(colour.capacity());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* p = rows + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
      // Colour is stored as BGRA. The mask puts 0xFF in a pixel's first three bytes when that
      // pixel is fully transparent, and 0x00 otherwise.
      colour.insert(colour.end(), {p[2], p[1], p[0], p[3]});
      const unsigned char transparent = p[3] == 0 ? 0xFF : 0x00;
      mask.insert(mask.end(), {transparent, transparent, transparent, 0});
    }
  }
  // The mask is moved into the lambda, and each call returns a copy of it.
  return IconBitmaps{std::move(colour), [mask = std::move(mask)] { return mask; }};
}

}  // namespace

void apply_icon_pixel_rules(std::span<unsigned char> bgra,
                            const std::function<std::vector<unsigned char>()>& read_mask) {
  const std::size_t pixels = bgra.size() / 4;
  bool no_alpha = true;
  // The mask is read only when every alpha byte is zero. Then a mask byte of 0 makes the pixel
  // opaque (255) and 0xFF makes it transparent. A single non-zero alpha keeps the colour's own
  // alpha.
  for (std::size_t i = 0; i < pixels && no_alpha; ++i) no_alpha = bgra[i * 4 + 3] == 0;
  if (no_alpha) {
    const std::vector<unsigned char> mask = read_mask();
    const std::size_t common = std::min(pixels, mask.size() / 4);
    for (std::size_t i = 0; i < common; ++i) bgra[i * 4 + 3] = mask[i * 4] == 0 ? 255 : 0;
  }
  // Swaps bytes 0 and 2 of each pixel, turning BGRA into RGBA.
  for (std::size_t i = 0; i < pixels; ++i) std::swap(bgra[i * 4], bgra[i * 4 + 2]);
}

std::optional<RgbaImage> load_default_window_icon(const IconSystem& system) {
  auto size = [&](int metric) {
    const int value = system.metric(metric);
    // A zero or negative metric falls back to 32.
    return value > 0 ? value : 32;
  };
  const int width = size(kMetricIconWidth);
  const int height = size(kMetricIconHeight);
  std::optional<IconBitmaps> icon = system.load_icon(width, height);
  if (!icon || !icon->colour) return std::nullopt;
  std::vector<unsigned char>& pixels = *icon->colour;
  const std::size_t expected = static_cast<std::size_t>(width) * height * 4;
  // A buffer shorter than width * height * 4 is rejected; a longer one is cut to exactly that
  // size.
  if (pixels.size() < expected) return std::nullopt;
  pixels.resize(expected);
  apply_icon_pixel_rules(pixels, icon->read_mask);
  return RgbaImage{width, height, std::move(pixels)};
}

std::vector<RgbaImage> embedded_icon_images(const framework::AssetTableDescriptor& icon_files) {
  std::vector<RgbaImage> images;
  const framework::EmbeddedAssets assets(icon_files);
  for (const auto& [path, stream] : assets.list()) {
    if (!path.ends_with(".png")) continue;
    const std::optional<std::vector<unsigned char>> png = framework::decompress_asset(stream);
    const int width = png ? png_width(*png) : 0;
    if (width == 0) continue;
    // Decoded at the file's own width as a square, so height is taken to equal width.
    std::optional<IconBitmaps> icon = decode_icon(*png, width, width);
    if (!icon || !icon->colour) continue;
    apply_icon_pixel_rules(*icon->colour, icon->read_mask);
    images.push_back(RgbaImage{width, width, std::move(*icon->colour)});
  }
  // The result lists icons from narrowest to widest.
  std::sort(images.begin(), images.end(), [](const RgbaImage& a, const RgbaImage& b) { return a.width < b.width; });
  return images;
}

IconSystem embedded_icon_system(const framework::AssetTableDescriptor& icon_files) {
  return IconSystem{
      [](int) { return 32; },
      [icon_files](int width, int height) -> std::optional<IconBitmaps> {
        const std::optional<std::vector<unsigned char>> png =
            pick_icon_file(icon_files, std::max(width, height));
        if (!png) return std::nullopt;
        return decode_icon(*png, width, height);
      },
  };
}

}  // namespace nimbra::app
