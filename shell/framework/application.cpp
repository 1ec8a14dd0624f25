/*
 * Builds and runs the application: build opens the display and wires one ephemeral web context
 * with the app protocol, download handling, optional automation and the default icons; run then
 * enters the GTK loop, calls the setup step from an idle callback and exits the process when the
 * loop ends. dispatch routes each page call through the permission check to a plugin or the
 * command handler. The window map drives shutdown: removing the last window quits the loop.
 */
#include "framework/application.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

#include "framework/app_protocol.h"
#include "framework/download_outcomes.h"
#include "framework/downloads.h"
#include "framework/fatal_stop.h"
#include "framework/file_drops.h"
#include "framework/window.h"

namespace nimbra::framework {
namespace {

void set_default_icons(const std::vector<RgbaImage>& icons) {
  GList* list = nullptr;
  for (const RgbaImage& icon : icons) {
    // Images with a non-positive side are skipped; pixels are read as 8-bit RGBA rows of width × 4
    // bytes, so a 16×16 icon needs 1024 bytes.
    if (icon.width <= 0 || icon.height <= 0) continue;
    GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
    list = g_list_append(list, gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                         icon.width * 4));
    g_bytes_unref(bytes);
  }
  // An empty or fully skipped list leaves the default icons untouched; the list and its pixbuf
  // references are freed either way.
  if (list) gtk_window_set_default_icon_list(list);
  g_list_free_full(list, g_object_unref);
}

// WebDriver sessions get the labelled window's web view instead of a new one.
void allow_automation(Application& app) {
  // Hooked on the shared context, so it covers every session started while the application runs.
  webkit_web_context_set_automation_allowed(app.web_context(), TRUE);
  g_signal_connect(app.web_context(), "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                     auto* app = static_cast<Application*>(data);
                     WebKitApplicationInfo* info = webkit_application_info_new();
                     webkit_application_info_set_name(info, app->context().product_name.c_str());
                     webkit_automation_session_set_application_info(session, info);
                     webkit_application_info_unref(info);
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                                        auto* app = static_cast<Application*>(data);
                                        // If no window has the configured label, nullptr goes back
                                        // to WebKit.
                                        Window* window = app->window(app->automation().window_label);
                                        return window ? window->web_view() : nullptr;
                                      }),
                                      app);
                   }),
                   &app);
}

}  // namespace

ApplicationBuilder& ApplicationBuilder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::automation(AutomationOptions options) {
  automation_ = std::move(options);
  return *this;
}

// Rvalue-qualified: the builder's plugins, handler, setup step and automation options are moved
// out, so one builder builds once.
std::variant<AppHandle, std::string> ApplicationBuilder::build(FrameworkContext context) && {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    // An unset DISPLAY gives the text "cannot open display ''".
    return std::string("cannot open display '") + (display ? display : "") + "'";
  }
  AppHandle app(new Application());
  app->context_ = std::move(context);
  app->plugins_ = std::move(plugins_);
  app->handler_ = std::move(handler_);
  app->setup_ = std::move(setup_);
  app->automation_ = std::move(automation_);
  // Nothing of a session is kept on disk: the program keeps no state between runs.
  app->web_context_ = webkit_web_context_new_ephemeral();
  // File drops and download outcomes are created before the protocol and download handling that
  // use them are attached.
  app->file_drops_ = std::make_unique<FileDrops>();
  app->download_outcomes_ = std::make_unique<DownloadOutcomes>();
  // Once, before any web view exists: every view of the application draws the same way.
  app->rendering_path_ = choose_rendering_path(probe_graphics());
  register_app_protocol(*app);
  attach_download_handling(app->web_context_, *app->download_outcomes_);
  if (app->automation_.enabled) allow_automation(*app);
  // Installed as GTK default icons, so windows created afterwards pick them up.
  set_default_icons(app->context_.default_window_icons);
  return app;
}

Application::~Application() {
  if (web_context_) g_object_unref(web_context_);
}

void Application::run(AppHandle app) {
  struct Ready {
    AppHandle app;
  };
  // The Ready box keeps a shared reference to the application until the idle source is destroyed;
  // returning G_SOURCE_REMOVE runs the callback once and then frees the box through the destroy
  // function.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        const AppHandle& app = static_cast<Ready*>(data)->app;
        if (app->setup_) {
          // A setup error stops the program through fatal_stop with the text prefixed.
          if (std::optional<std::string> error = app->setup_(app)) fatal_stop("Failed to setup app: " + *error);
        }
        return G_SOURCE_REMOVE;
      },
      new Ready{app}, +[](gpointer data) { delete static_cast<Ready*>(data); });
  gtk_main();
  // The last window has closed. Nothing is saved; the web processes end with this one.
  std::fflush(nullptr);
  // _Exit skips destructors and atexit handlers, so the Application destructor does not run on
  // this path; the flush before it is what keeps buffered output.
  std::_Exit(0);
}

void Application::dispatch(Invocation invocation, std::string_view origin) {
  if (std::optional<std::string> refusal =
          check_invocation(context_.permissions, invocation.window_label, origin, invocation.command)) {
    std::move(invocation.resolver).reject(*refusal);
    return;
  }
  if (is_framework_command(invocation.command)) {
    // The family is the text before the first dot, so "dialog.open" gives "dialog"; a command with
    // no dot yields the whole command.
    const std::string_view family = std::string_view(invocation.command).substr(0, invocation.command.find('.'));
    for (const auto& plugin : plugins_) {
      // The first plugin of that family that accepts the call wins; one returning false lets later
      // plugins of the same family try.
      if (plugin->family() == family && plugin->handle(invocation, *this)) return;
    }
    // Reached when no plugin of the family exists or none accepts the call.
    std::move(invocation.resolver).reject("command " + invocation.command + " not found");
    return;
  }
  // A handler that declines releases the resolver unanswered; the bridge reports that as an
  // unknown command.
  if (handler_) handler_(std::move(invocation));
}

// A second window under the same label replaces the first in the map.
void Application::register_window(const std::string& label, Window* window) { windows_[label] = window; }

void Application::unregister_window(const std::string& label) {
  windows_.erase(label);
  // Removing the last window quits the main loop, which makes run flush and end the process.
  if (windows_.empty()) gtk_main_quit();
}

Window* Application::window(const std::string& label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second;
}

}  // namespace nimbra::framework
