// A native window holding one web view, built from a label, an app URL and its settings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "framework/application.h"
#include "framework/crash_recovery.h"
#include "framework/url.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace nimbra::framework {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 0xFF;
};

struct Size {
  int width = 0;
  int height = 0;
};

// Asked before every navigation and new-window request of the web view; false cancels it.
using NavigationCallback = std::function<bool(const ParsedUrl&)>;

class Window {
 public:
  const std::string& label() const { return label_; }
  GtkWidget* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  // The origin of the document the web view shows now.
  std::string current_origin() const;

 private:
  friend class WindowBuilder;
  friend bool window_navigation_allowed(const Window& window, const std::string& uri);
  Window() = default;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  NavigationCallback navigation_;
  bool drop_handling_ = true;
  Application* app_ = nullptr;
};

// The answer to a navigation to `uri`: the callback judges the parsed address; an address that
// cannot be read at all is refused, never let through.
bool navigation_allowed(std::string_view uri, const NavigationCallback& callback);

// The window's answer to a navigation of its web view to `uri`.
bool window_navigation_allowed(const Window& window, const std::string& uri);

class WindowBuilder {
 public:
  // `app_url` is a path of the app origin ("index.html") or an absolute URL.
  WindowBuilder(AppHandle app, std::string label, std::string app_url);

  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(Size size);
  WindowBuilder& min_inner_size(Size size);
  WindowBuilder& maximized(bool maximized);
  WindowBuilder& background_color(Rgba colour);
  WindowBuilder& on_navigation(NavigationCallback callback);
  // A script run in every document of the top frame before the document's own scripts.
  WindowBuilder& initialization_script(std::string source);
  // With the framework's drop handling off, files dropped on the page reach the page's own drop
  // handlers as ordinary drop events, and a file dropped where no handler takes it is refused
  // instead of replacing the page. With it on, WebKit's own handling stands.
  WindowBuilder& drop_handling(bool enabled);
  // Ctrl with the wheel and the zoom keys set the web view's zoom level.
  WindowBuilder& zoom_controls(bool enabled);
  // When the web process ends unasked, the app URL loads again; when that happens twice in a
  // short time, `message` is shown over the window instead.
  WindowBuilder& reload_after_crash(CrashMessage message);

  // Creates the window and its web view, registers both under the label and starts loading the
  // app URL. The window lives until it is closed; the application owns it meanwhile.
  std::variant<Window*, std::string> build();

 private:
  AppHandle app_;
  std::string label_;
  std::string url_;
  std::string title_;
  Size inner_{800, 600};
  std::optional<Size> min_inner_;
  bool maximized_ = false;
  std::optional<Rgba> background_;
  NavigationCallback navigation_;
  std::optional<std::string> init_script_;
  bool drop_handling_ = true;
  bool zoom_controls_ = false;
  std::optional<CrashMessage> crash_message_;
};

}  // namespace nimbra::framework
