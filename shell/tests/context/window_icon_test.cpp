// The default window icon: the pixel rules, the size rules and the real embedded icon.
#include "app/window_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_context.h"

using namespace nimbra;

namespace {

using Pixels = std::vector<unsigned char>;

// Runs the rules on a copy. The mask comes through a callback, and mask_read, when given, records
// whether that callback was called.
Pixels apply(Pixels bgra, const Pixels& mask, bool* mask_read = nullptr) {
  app::apply_icon_pixel_rules(bgra, [&] {
    if (mask_read) *mask_read = true;
    return mask;
  });
  return bgra;
}

// Bytes 0 and 2 of each pixel swap. Since every alpha is zero, the mask decides: 255 where its
// first three bytes are zero, otherwise 0, as the third mask pixel {1, 0, 0, 0} shows.
TEST(IconPixels, AlphaComesFromTheMaskWhenEveryAlphaIsZero) {
  const Pixels colour = {10, 20, 30, 0, /**/ 40, 50, 60, 0, /**/ 70, 80, 90, 0};
  const Pixels mask = {0, 0, 0, 0, /**/ 0xFF, 0xFF, 0xFF, 0, /**/ 1, 0, 0, 0};
  EXPECT_EQ(apply(colour, mask), (Pixels{30, 20, 10, 255, /**/ 60, 50, 40, 0, /**/ 90, 80, 70, 0}));
}

// One non-zero alpha, the 1 here, keeps every alpha as it is, and the mask is never fetched.
TEST(IconPixels, OwnAlphaIsKeptAndTheMaskNeverRead) {
  const Pixels colour = {10, 20, 30, 0, /**/ 40, 50, 60, 1};
  bool mask_read = false;
  EXPECT_EQ(apply(colour, {0, 0, 0, 0, 0, 0, 0, 0}, &mask_read), (Pixels{30, 20, 10, 0, /**/ 60, 50, 40, 1}));
  EXPECT_FALSE(mask_read);
}

// Pixels past the mask's end keep alpha 0.
TEST(IconPixels, AShortMaskCoversOnlyItsOwnPixels) {
  const Pixels colour = {1, 2, 3, 0, /**/ 4, 5, 6, 0};
  EXPECT_EQ(apply(colour, {0, 0, 0, 0}), (Pixels{3, 2, 1, 255, /**/ 6, 5, 4, 0}));
  EXPECT_EQ(apply(colour, {}), (Pixels{3, 2, 1, 0, /**/ 6, 5, 4, 0}));
}

// A system whose metrics and icon loading the test decides.
struct FakeSystem {
  int width_metric = 0, height_metric = 0;
  // The size last asked of the loader; -1 until it is called.
  int asked_width = -1, asked_height = -1;
  std::function<std::optional<app::IconBitmaps>(int, int)> icon = [](int w, int h) {
    return app::IconBitmaps{Pixels(static_cast<std::size_t>(w) * h * 4, 7), [] { return Pixels{}; }};
  };

  // Both callbacks capture this, so the FakeSystem must outlive the returned IconSystem.
  app::IconSystem system() {
    return {[this](int metric) { return metric == app::kMetricIconWidth ? width_metric : height_metric; },
            [this](int w, int h) {
              asked_width = w;
              asked_height = h;
              return icon(w, h);
            }};
  }
};

// Each side is chosen alone: a metric of zero or less becomes 32, so {-4, 16} gives 32 × 16.
TEST(DefaultWindowIcon, TakesTheSystemIconSizeOr32) {
  struct Case {
    int width_metric, height_metric, width, height;
  };
  for (const Case& c : {Case{0, 0, 32, 32}, Case{-4, 16, 32, 16}, Case{48, 24, 48, 24}}) {
    FakeSystem fake{c.width_metric, c.height_metric};
    const auto icon = app::load_default_window_icon(fake.system());
    ASSERT_TRUE(icon);
    EXPECT_EQ(fake.asked_width, c.width);
    EXPECT_EQ(fake.asked_height, c.height);
    EXPECT_EQ(icon->width, c.width);
    EXPECT_EQ(icon->height, c.height);
    EXPECT_EQ(icon->pixels.size(), static_cast<std::size_t>(c.width) * c.height * 4);
  }
}

// No icon, no colour bitmap, or a colour bitmap only w × (h − 1) × 4 bytes long: each gives no
// icon at all.
TEST(DefaultWindowIcon, EveryFailureGivesNoIcon) {
  const std::vector<std::function<std::optional<app::IconBitmaps>(int, int)>> failures = {
      [](int, int) { return std::nullopt; },  // no icon resource
      [](int, int) {
        return app::IconBitmaps{std::nullopt, [] { return Pixels{}; }};
      },                  // monochrome
      [](int w, int h) {  // one row short
        return app::IconBitmaps{Pixels(static_cast<std::size_t>(w) * (h - 1) * 4, 1),
                                [] { return Pixels{}; }};
      },
  };
  for (const auto& failure : failures) {
    FakeSystem fake;
    fake.icon = failure;
    EXPECT_EQ(app::load_default_window_icon(fake.system()).has_value(), false);
  }
}

// An empty table still lets the context build, with only the icon missing.
TEST(DefaultWindowIcon, NoIconFilesMeansNoIconAndTheContextStillBuilds) {
  const app::IconSystem none = app::embedded_icon_system(framework::AssetTableDescriptor{});
  EXPECT_FALSE(app::load_default_window_icon(none));
  const app::AppContext context = app::build_app_context(app::embedded_page_assets, none);
  EXPECT_FALSE(context.default_window_icon);
  EXPECT_EQ(context.package_info.name, "Nimbra LUT Generator");
}

// Our icon file of exactly this size, decoded straight from the source folder.
Pixels icon_file_pixels(int size) {
  const std::string path = std::string(NIMBRA_ICON_DIR) + "/app-" + std::to_string(size) + ".png";
  GdkPixbuf* file = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!file) return {};
  // add_alpha returns a new four-channel pixbuf, so the file can be released at once.
  GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(file, false, 0, 0, 0);
  g_object_unref(file);
  Pixels pixels;
  const guchar* rows = gdk_pixbuf_read_pixels(pixbuf);
  // Rows are copied one by one because the rowstride may exceed size × 4, giving a packed buffer
  // to compare with.
  for (int y = 0; y < size; ++y) {
    const guchar* row = rows + static_cast<std::size_t>(y) * gdk_pixbuf_get_rowstride(pixbuf);
    pixels.insert(pixels.end(), row, row + size * 4);
  }
  g_object_unref(pixbuf);
  return pixels;
}

// Fake metrics paired with the real loader ask for 32, 20 and 300. At the real metric of 32, the
// pixels must match app-32.png exactly.
TEST(DefaultWindowIcon, OurEmbeddedIconAtAnySize) {
  const app::IconSystem real = app::embedded_icon_system(app::embedded_icon_files);
  EXPECT_EQ(real.metric(app::kMetricIconWidth), 32);
  for (int size : {32, 20, 300}) {
    FakeSystem fake{size, size};
    const auto icon = app::load_default_window_icon({fake.system().metric, real.load_icon});
    ASSERT_TRUE(icon) << size;
    EXPECT_EQ(icon->width, size);
    EXPECT_EQ(icon->height, size);
    ASSERT_EQ(icon->pixels.size(), static_cast<std::size_t>(size) * size * 4);
    std::size_t visible = 0;
    for (std::size_t i = 3; i < icon->pixels.size(); i += 4) visible += icon->pixels[i] != 0;
    // pixels.size() counts four bytes per pixel, so this asks for over a quarter of the pixels to
    // be visible: at 32 × 32, more than 256 of 1024.
    EXPECT_GT(visible, icon->pixels.size() / 16) << size;
  }
  const auto icon = app::load_default_window_icon(real);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->pixels, icon_file_pixels(32));
}

}  // namespace
