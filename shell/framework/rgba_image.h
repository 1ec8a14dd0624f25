// An image as 8-bit RGBA pixels, rows top to bottom.
#pragma once

#include <vector>

namespace nimbra::framework {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

}  // namespace nimbra::framework
