// How web content reaches the screen, chosen from what the machine offers before the first web
// view exists: the GPU where one works, else the cheapest correct path on the CPU.
#pragma once

#include <string>

typedef struct _WebKitSettings WebKitSettings;

namespace nimbra::framework {

enum class RenderingPath {
  kGpu,  // WebKit's default: composited layers drawn with OpenGL, handed over as DMA-BUFs
  kCpu,  // no compositing: the page is painted once on the CPU into shared memory
};

// What the machine offers: whether a DRM render node exists, and the name of the OpenGL ES
// renderer that EGL gives on it (empty when EGL cannot make a context).
struct GraphicsOffer {
  bool render_node = false;
  std::string gl_renderer;
};

// Mesa's and others' software rasterizers draw OpenGL on the CPU: compositing through them
// costs more than painting without compositing.
bool is_software_renderer(const std::string& gl_renderer);

RenderingPath choose_rendering_path(const GraphicsOffer& offer);

// The OpenGL ES renderer WebKit's web process would draw with: on Mesa's surfaceless platform,
// which it uses without a window, else (drivers without that platform) on the default display.
// Empty when EGL cannot make a context.
std::string egl_renderer();

// Looks at the machine; starts EGL only when a render node exists.
GraphicsOffer probe_graphics();

// Sets a web view's settings for the path (kGpu keeps WebKit's defaults).
void apply_rendering_path(RenderingPath path, WebKitSettings* settings);

}  // namespace nimbra::framework
