// The hub request command: checks a page's request against the hub origin, runs it as a
// blocking job and answers with the status, headers and Base64 body of the hub's response.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/hub_origin.h"
#include "app/hub_request_job.h"
#include "framework/async_runtime.h"
#include "framework/invocation.h"

namespace nimbra::app {

inline constexpr std::string_view ZK_FETCH = "zk_fetch";

// Where the hub is and how to reach it; the program uses the compiled-in values.
struct HubSettings {
  std::string_view prefix = HUB_PREFIX;
  HubClientSettings client;
};

HubSettings default_hub_settings();

struct ZkFetchArgs {
  std::string url;
  std::string method;
  std::optional<std::string> body;
  std::optional<HeaderMap> headers;
};

// Reads `url`, `method`, `body` and `headers`, in this order; a failure is the argument-error text.
std::variant<ZkFetchArgs, std::string> read_zk_fetch_args(const framework::Payload& payload);

bool passes_origin_test(std::string_view url, std::string_view prefix);

// The reply record as JSON text, with its members in the order status, headers, body.
std::string zk_fetch_reply_json(HubResponse response);

// Runs the command for one invocation and answers it exactly once.
void zk_fetch(framework::Invocation invocation, const HubSettings& settings, framework::AsyncRuntime& runtime);

}  // namespace nimbra::app
