/*
 * Decides whether web views draw on the GPU or the CPU. probe_graphics looks for a DRM render node
 * and, only when one exists, asks EGL for the OpenGL ES renderer's name. choose_rendering_path
 * picks the CPU when the node or the name is missing, or when the name belongs to a software
 * rasterizer. apply_rendering_path then turns off WebKit's hardware acceleration and 2D canvas
 * acceleration for the CPU path, and leaves the settings alone for the GPU path.
 */
#include "framework/rendering_path.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

namespace nimbra::framework {
namespace {

bool has_render_node() {
  std::error_code error;
  // A missing or unreadable /dev/dri sets the error code instead of throwing, and the loop then
  // sees no entries, so the answer is false.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// The renderer of an OpenGL ES context on `display`; empty when EGL cannot make one there.
std::string renderer_on(EGLDisplay display) {
  // Each call initialises and terminates the display itself, so no EGL state outlives the probe.
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return {};
  std::string renderer;
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  if (eglBindAPI(EGL_OPENGL_ES_API)) {
    // EGL_NO_CONFIG_KHR creates a context without a surface configuration; making it current with
    // no surface is enough to query glGetString.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context != EGL_NO_CONTEXT) {
      if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = name;
        // The context is released before it is destroyed so it is not current while being
        // destroyed.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display, context);
    }
  }
  eglTerminate(display);
  return renderer;
}

}  // namespace

bool is_software_renderer(const std::string& gl_renderer) {
  std::string name(gl_renderer);
  // Lower-casing first lets "LLVMPIPE" or "SwiftShader" match the lower-case words below.
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
  constexpr std::array<std::string_view, 5> kSoftware = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                                         "swiftshader"};
  return std::ranges::any_of(kSoftware, [&](std::string_view word) { return name.find(word) != std::string::npos; });
}

RenderingPath choose_rendering_path(const GraphicsOffer& offer) {
  // An empty name means EGL could make no context, which is treated like a software renderer.
  if (!offer.render_node || offer.gl_renderer.empty() || is_software_renderer(offer.gl_renderer)) {
    return RenderingPath::kCpu;
  }
  return RenderingPath::kGpu;
}

std::string egl_renderer() {
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // The surfaceless Mesa platform is tried first because it needs no display server. When it is
  // unavailable or gives no renderer, the default display is tried.
  if (get_platform_display) {
    std::string renderer =
        renderer_on(get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
    if (!renderer.empty()) return renderer;
  }
  return renderer_on(eglGetDisplay(EGL_DEFAULT_DISPLAY));
}

GraphicsOffer probe_graphics() {
  GraphicsOffer offer;
  offer.render_node = has_render_node();
  if (offer.render_node) offer.gl_renderer = egl_renderer();
  return offer;
}

void apply_rendering_path(RenderingPath path, WebKitSettings* settings) {
  // The GPU path keeps WebKit's own default settings.
  if (path == RenderingPath::kGpu) return;
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
}

}  // namespace nimbra::framework
