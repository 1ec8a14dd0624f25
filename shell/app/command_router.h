// The handler of named commands that the application builder is given.
#pragma once

#include "app/zk_fetch.h"
#include "framework/async_runtime.h"
#include "framework/invocation.h"

namespace nimbra::app {

// Takes over zk_fetch calls (with the compiled-in hub settings) and declines every other command.
bool command_router(framework::Invocation invocation);

// The same with the hub settings and the runtime given.
bool route_command(framework::Invocation invocation, const HubSettings& settings, framework::AsyncRuntime& runtime);

}  // namespace nimbra::app
