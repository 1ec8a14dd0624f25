/*
 * Routes named commands: only zk_fetch is accepted, and its work is spawned on the async runtime
 * so the caller returns at once.
 */
#include "app/command_router.h"

#include <utility>

namespace nimbra::app {

bool command_router(framework::Invocation invocation) {
  // Built once, on the first call, and shared by every later call.
  static const HubSettings settings = default_hub_settings();
  return route_command(std::move(invocation), settings, framework::shared_runtime());
}

bool route_command(framework::Invocation invocation, const HubSettings& settings, framework::AsyncRuntime& runtime) {
  if (invocation.command != ZK_FETCH) return false;  // released unanswered; the bridge reports it unknown
  // The settings are copied into the task; the runtime is captured by reference and must outlive
  // it.
  runtime.spawn([invocation = std::move(invocation), settings, &runtime]() mutable {
    zk_fetch(std::move(invocation), settings, runtime);
  });
  return true;
}

}  // namespace nimbra::app
