/*
 * Builds top-level GTK windows that each hold one WebKit web view, and decides which navigations
 * they may make. WindowBuilder collects options through chained setters; build creates the Window,
 * its content manager and scripts, the view and its signal handlers, registers the window with the
 * Application under its label and loads the start address. The Window belongs to its GTK window:
 * the destroy handler deletes it and unregisters the label. Each navigation passes through
 * window_navigation_allowed, which adds a dropped-file check to the window's navigation callback.
 */
#include "framework/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/assets.h"
#include "framework/file_drops.h"
#include "framework/script_bridge.h"
#include "framework/zoom.h"

namespace nimbra::framework {
namespace {

// Top frame only and at document start, so these run before the page's own scripts.
void add_top_frame_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// E.g. "/index.html" and "index.html" both become the app origin followed by "/index.html";
// anything containing "://" is kept as given.
std::string absolute_app_url(const std::string& url) {
  if (url.find("://") != std::string::npos) return url;
  return std::string(kAppOrigin) + "/" + (url.starts_with("/") ? url.substr(1) : url);
}

// Alpha is scaled from 0..255 to 0..1 for CSS, e.g. 128 is written as 0.501961; application
// priority puts the rule above the theme's.
void paint_background(GtkWidget* window, Rgba colour) {
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = "window { background-color: rgba(" + std::to_string(colour.r) + "," +
                           std::to_string(colour.g) + "," + std::to_string(colour.b) + "," +
                           std::to_string(colour.a / 255.0) + "); }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // Other decisions, such as responses, keep WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* window = static_cast<Window*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!window_navigation_allowed(*window, uri)) {
    // Ignoring the decision and returning TRUE stops the load; FALSE lets WebKit proceed as usual.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Files dragged onto the web view: WebKit asks for the URI list while the drag moves and again
// on the drop, so the last list seen is the drop in progress.
void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer user_data) {
  // One FileDrops belongs to the application and is shared by every window; data without URIs is
  // ignored.
  auto* drops = static_cast<FileDrops*>(user_data);
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::string> list;
  for (gchar** uri = uris; *uri; ++uri) list.emplace_back(*uri);
  g_strfreev(uris);
  drops->capture(std::move(list));
}

}  // namespace

bool window_navigation_allowed(const Window& window, const std::string& uri) {
  // A dropped file that no drop target took would replace the page (and every image and slider
  // value on it): the window stays where it is.
  if (!window.drop_handling_ && window.app_->file_drops().is_dropped_uri(uri)) return false;
  return navigation_allowed(uri, window.navigation_);
}

bool navigation_allowed(std::string_view uri, const NavigationCallback& callback) {
  // Without a callback everything is allowed; with one, an address parse_url cannot read is
  // refused.
  if (!callback) return true;
  const std::optional<ParsedUrl> parsed = parse_url(uri);
  return parsed && callback(*parsed);
}

std::string Window::current_origin() const {
  const char* uri = webkit_web_view_get_uri(view_);
  // Empty before the view has a URI, or when the URI has no origin.
  return uri ? origin_of(uri) : std::string();
}

WindowBuilder::WindowBuilder(AppHandle app, std::string label, std::string app_url)
    : app_(std::move(app)), label_(std::move(label)), url_(std::move(app_url)) {}

WindowBuilder& WindowBuilder::title(std::string title) {
  title_ = std::move(title);
  return *this;
}
WindowBuilder& WindowBuilder::inner_size(Size size) {
  inner_ = size;
  return *this;
}
WindowBuilder& WindowBuilder::min_inner_size(Size size) {
  min_inner_ = size;
  return *this;
}
WindowBuilder& WindowBuilder::maximized(bool maximized) {
  maximized_ = maximized;
  return *this;
}
WindowBuilder& WindowBuilder::background_color(Rgba colour) {
  background_ = colour;
  return *this;
}
WindowBuilder& WindowBuilder::on_navigation(NavigationCallback callback) {
  navigation_ = std::move(callback);
  return *this;
}
WindowBuilder& WindowBuilder::initialization_script(std::string source) {
  init_script_ = std::move(source);
  return *this;
}
WindowBuilder& WindowBuilder::drop_handling(bool enabled) {
  drop_handling_ = enabled;
  return *this;
}
WindowBuilder& WindowBuilder::zoom_controls(bool enabled) {
  zoom_controls_ = enabled;
  return *this;
}
WindowBuilder& WindowBuilder::reload_after_crash(CrashMessage message) {
  crash_message_ = std::move(message);
  return *this;
}

std::variant<Window*, std::string> WindowBuilder::build() {
  // Labels are unique within the application; a duplicate gets an error text and no window.
  if (app_->window(label_)) return "a window labelled '" + label_ + "' exists already";

  // Owned from here on by the GTK window's destroy handler below.
  auto* window = new Window();
  window->label_ = label_;
  window->navigation_ = std::move(navigation_);
  window->drop_handling_ = drop_handling_;
  window->app_ = app_.get();

  // Scripts in this order: the bridge, the plugins' scripts, then the window's own.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // page_drops is the opposite of drop_handling_: with drop handling off, the bridge script passes
  // files dropped on the page to the page's own drop handlers.
  attach_script_bridge(*app_, *window, content, !drop_handling_);
  for (const auto& plugin : app_->plugins()) {
    for (const std::string& source : plugin->page_scripts()) add_top_frame_script(content, source);
  }
  if (init_script_) add_top_frame_script(content, *init_script_);

  window->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_->web_context(),
                                               "user-content-manager", content, "is-controlled-by-automation",
                                               app_->automation().enabled, nullptr));
  // The view holds its own reference to the content manager, so the builder's is released.
  g_object_unref(content);
  // Applied to the view's settings before anything is loaded at the end of build.
  apply_rendering_path(app_->rendering_path(), webkit_web_view_get_settings(window->view_));

  window->window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_win = GTK_WINDOW(window->window_);
  gtk_window_set_title(gtk_win, title_.c_str());
  // Only the default size; the window can still be resized, down to the minimum hints set just
  // below.
  gtk_window_set_default_size(gtk_win, inner_.width, inner_.height);
  if (min_inner_) {
    GdkGeometry hints{};
    hints.min_width = min_inner_->width;
    hints.min_height = min_inner_->height;
    gtk_window_set_geometry_hints(gtk_win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (background_) {
    paint_background(window->window_, *background_);
    // The same colour goes to the view as well, with each component scaled from 0..255 to 0..1.
    const GdkRGBA colour{background_->r / 255.0, background_->g / 255.0, background_->b / 255.0,
                         background_->a / 255.0};
    webkit_web_view_set_background_color(window->view_, &colour);
  }
  gtk_container_add(GTK_CONTAINER(window->window_), GTK_WIDGET(window->view_));

  g_signal_connect(window->view_, "decide-policy", G_CALLBACK(on_decide_policy), window);
  if (zoom_controls_) attach_zoom_controls(window->window_, window->view_);
  if (crash_message_) attach_crash_recovery(window->view_, absolute_app_url(url_), std::move(*crash_message_));
  g_signal_connect(window->view_, "drag-data-received", G_CALLBACK(on_drag_data_received), &app_->file_drops());
  // A script's window.close() (and a WebDriver session's end) closes the window.
  g_signal_connect_swapped(window->view_, "close", G_CALLBACK(gtk_widget_destroy), window->window_);
  // The label is copied and the application pointer read before the Window is deleted, since both
  // live in it.
  g_signal_connect(window->window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* window = static_cast<Window*>(data);
                     Application* app = window->app_;
                     const std::string label = window->label_;
                     delete window;
                     app->unregister_window(label);
                   }),
                   window);

  // Registered before the load, so a later build with the same label fails the check at the top.
  app_->register_window(label_, window);
  if (maximized_) gtk_window_maximize(gtk_win);
  gtk_widget_show_all(window->window_);
  // Loaded last, once scripts and handlers are in place, so the first navigation already passes
  // decide-policy.
  webkit_web_view_load_uri(window->view_, absolute_app_url(url_).c_str());
  return window;
}

}  // namespace nimbra::framework
