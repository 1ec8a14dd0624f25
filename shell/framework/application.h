// The application builder and the running application: a GTK main loop, one shared WebKit web
// context, the plugins, the named-command handler and the windows registered by label.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/assets.h"
#include "framework/invocation.h"
#include "framework/permissions.h"
#include "framework/rendering_path.h"
#include "framework/rgba_image.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace nimbra::framework {

class Application;
class Window;
class FileDrops;
class DownloadOutcomes;
using AppHandle = std::shared_ptr<Application>;

// What the application hands the framework at build time.
struct FrameworkContext {
  std::string product_name;
  std::unique_ptr<Assets> assets;
  PermissionSet permissions;
  // Every window's icon, at the sizes given; the desktop picks the one it needs.
  std::vector<RgbaImage> default_window_icons;
};

// A plugin: the commands of one family ("family.command"), and scripts for every window's top
// frame.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view family() const = 0;
  virtual std::vector<std::string> page_scripts() const { return {}; }
  // Takes a call of its family that the permission set allows; false when it has no such command.
  virtual bool handle(Invocation& invocation, Application& app) = 0;
};

// Called once on the main thread when the loop is ready; an error text is fatal.
using SetupStep = std::function<std::optional<std::string>(const AppHandle&)>;

// Only for the automation build: lets WebKit's WebDriver drive the window labelled `label`.
struct AutomationOptions {
  bool enabled = false;
  std::string window_label = "main";
};

class ApplicationBuilder {
 public:
  ApplicationBuilder& plugin(std::unique_ptr<Plugin> plugin);
  ApplicationBuilder& invoke_handler(CommandHandler handler);
  ApplicationBuilder& setup(SetupStep step);
  ApplicationBuilder& automation(AutomationOptions options);

  // Opens the display, creates the web context with the app-asset protocol and the download
  // handling, and takes over the context. The error text describes what failed.
  std::variant<AppHandle, std::string> build(FrameworkContext context) &&;

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  SetupStep setup_;
  AutomationOptions automation_;
};

class Application {
 public:
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Enters the main loop on the calling thread, runs the setup step once it is ready and ends the
  // process when the last window has closed.
  [[noreturn]] static void run(AppHandle app);

  const FrameworkContext& context() const { return context_; }
  WebKitWebContext* web_context() const { return web_context_; }
  const AutomationOptions& automation() const { return automation_; }
  FileDrops& file_drops() { return *file_drops_; }
  DownloadOutcomes& download_outcomes() { return *download_outcomes_; }
  // How every web view of the application draws, chosen once at build time.
  RenderingPath rendering_path() const { return rendering_path_; }

  template <class P>
  P* plugin() const {
    for (const auto& p : plugins_) {
      if (auto* found = dynamic_cast<P*>(p.get())) return found;
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

  // Serves one call from a page of `origin` in window `window_label`: framework commands after the
  // permission check, everything else through the named-command handler. Answers exactly once.
  void dispatch(Invocation invocation, std::string_view origin);

  void register_window(const std::string& label, Window* window);
  void unregister_window(const std::string& label);
  Window* window(const std::string& label) const;

 private:
  friend class ApplicationBuilder;
  Application() = default;

  FrameworkContext context_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  SetupStep setup_;
  AutomationOptions automation_;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<FileDrops> file_drops_;
  std::unique_ptr<DownloadOutcomes> download_outcomes_;
  RenderingPath rendering_path_ = RenderingPath::kGpu;
  std::map<std::string, Window*> windows_;
};

}  // namespace nimbra::framework
