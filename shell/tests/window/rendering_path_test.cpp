// The choice of rendering path from what the machine offers.
#include <gtest/gtest.h>

#include <ostream>

#include "framework/rendering_path.h"

namespace nimbra::framework {
namespace {

struct Case {
  bool render_node;
  const char* gl_renderer;
  RenderingPath path;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << (c.render_node ? "render node, " : "no render node, ") << '\'' << c.gl_renderer << '\'';
}

class RenderingPathTable : public ::testing::TestWithParam<Case> {};

TEST_P(RenderingPathTable, GpuOnlyWhereOneDraws) {
  const Case& c = GetParam();
  EXPECT_EQ(choose_rendering_path({c.render_node, c.gl_renderer}), c.path) << ::testing::PrintToString(c);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, RenderingPathTable,
    ::testing::Values(
        // Graphics hardware with its driver.
        Case{true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", RenderingPath::kGpu},
        Case{true, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", RenderingPath::kGpu},
        Case{true, "NVIDIA GeForce RTX 3060/PCIe/SSE2", RenderingPath::kGpu},
        Case{true, "virgl (Intel(R) UHD Graphics 620)", RenderingPath::kGpu},
        // Software rasterizers, also behind a render node (a virtual machine's, say).
        Case{true, "llvmpipe (LLVM 15.0.6, 256 bits)", RenderingPath::kCpu},
        Case{true, "softpipe", RenderingPath::kCpu},
        Case{true, "Software Rasterizer", RenderingPath::kCpu},
        Case{true, "SwiftShader Device (Subzero)", RenderingPath::kCpu},
        Case{true, "zink (llvmpipe (LLVM 15.0.6, 256 bits))", RenderingPath::kCpu},
        // A render node where EGL cannot make a context, and no render node at all.
        Case{true, "", RenderingPath::kCpu},
        Case{false, "", RenderingPath::kCpu},
        Case{false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", RenderingPath::kCpu}));

TEST(RenderingPath, ThisMachineWithoutGraphicsHardwareDrawsOnTheCpu) {
  const GraphicsOffer offer = probe_graphics();
  if (offer.render_node) GTEST_SKIP() << "a machine with a render node: " << egl_renderer();
  EXPECT_EQ(choose_rendering_path(offer), RenderingPath::kCpu);
  // EGL still answers here, with a rasterizer of its own or not at all.
  const std::string renderer = egl_renderer();
  EXPECT_TRUE(renderer.empty() || is_software_renderer(renderer)) << renderer;
}

}  // namespace
}  // namespace nimbra::framework
