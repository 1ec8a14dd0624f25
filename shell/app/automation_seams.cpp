/*
 * Adapts the application builder for automation: "--automation" among the arguments turns on
 * WebDriver control of the main window, and the command handler routes with hub settings that
 * start from the defaults and take test overrides from the environment.
 */
#include "app/automation_seams.h"

#include <cstdlib>
#include <string_view>

#include "app/command_router.h"
#include "app/main_window.h"

namespace nimbra::app {
namespace {

HubSettings test_hub_settings() {
  HubSettings settings = default_hub_settings();
  // Each variable replaces one setting only when it is set; the settings are read once, when the
  // handler is installed.
  if (const char* connect_to = std::getenv("NIMBRA_TEST_HUB_CONNECT_TO")) settings.client.connect_to = {connect_to};
  if (const char* ca_file = std::getenv("NIMBRA_TEST_HUB_CA")) settings.client.trusted_roots = trusted_roots_from_pem_file(ca_file);
  return settings;
}

}  // namespace

void apply_automation_seams(framework::ApplicationBuilder& builder, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") builder.automation({.enabled = true, .window_label = kMainWindowLabel});
  }
  builder.invoke_handler([settings = test_hub_settings()](framework::Invocation invocation) {
    return route_command(std::move(invocation), settings, framework::shared_runtime());
  });
}

}  // namespace nimbra::app
