/*
 * Runs at setup to create the single main window: a maximised web view on the app entry page,
 * titled with the product name, with the navigation guard and the crash-reload message.
 */
#include "app/main_window.h"

#include "app/desktop_page_script.h"
#include "app/navigation_guard.h"

namespace nimbra::app {

std::optional<std::string> setup_main_window(const framework::AppHandle& app) {
  const std::string title = app->context().product_name;
  // The guard keeps its own copy of the app handle, so the window's navigation callback can still
  // reach the URL opener later.
  NavigationGuard guard{app};
  auto built = framework::WindowBuilder(app, kMainWindowLabel, kAppEntry)
                   .title(title)
                   .inner_size(kMainWindowSize)
                   .min_inner_size(kMainWindowMinimumSize)
                   .maximized(true)
                   .background_color(kMainWindowBackground)
                   .on_navigation(std::move(guard))
                   .initialization_script(desktop_page_script())
                   .drop_handling(false)
                   .zoom_controls(true)
                   .reload_after_crash(kPageCrashMessage)
                   .build();
  // The creation error is handed back unchanged; a successful build yields nothing.
  if (const auto* error = std::get_if<std::string>(&built)) return *error;
  return std::nullopt;
}

}  // namespace nimbra::app
