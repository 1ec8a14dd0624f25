// The executable's entry: assembles the application and hands the main thread to its loop.
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "app/app_context.h"
#include "app/command_router.h"
#include "app/main_window.h"
#include "framework/application.h"
#include "framework/url_opener.h"
#ifdef NIMBRA_AUTOMATION_BUILD
#include "app/automation_seams.h"
#endif

namespace {

nimbra::framework::FrameworkContext framework_context(nimbra::app::AppContext context) {
  return nimbra::framework::FrameworkContext{
      .product_name = context.package_info.name,
      .assets = std::move(context.assets),
      .permissions = std::move(context.permissions),
      .default_window_icons = std::move(context.window_icons),
  };
}

}  // namespace

// Command-line arguments are ignored: everything the program needs is compiled in.
int main(int argc, char** argv) {
  // The main thread keeps the name the kernel gave it, the executable's: on Linux the main
  // thread's name is the process's, as ps, top and system monitors show it.
  using namespace nimbra;

  framework::ApplicationBuilder builder;
  builder.plugin(std::make_unique<framework::UrlOpener>());
  builder.invoke_handler(app::command_router);
  builder.setup(app::setup_main_window);
#ifdef NIMBRA_AUTOMATION_BUILD
  app::apply_automation_seams(builder, argc, argv);
#else
  (void)argc;
  (void)argv;
#endif

  app::AppContext context = app::build_app_context_on_context_thread(app::embedded_page_assets);

  auto built = std::move(builder).build(framework_context(std::move(context)));
  if (auto* error = std::get_if<std::string>(&built)) {
    app::fatal_stop("Nimbra App konnte nicht gestartet werden: " + *error);
  }
  framework::Application::run(std::get<framework::AppHandle>(std::move(built)));
}
