// The blocking half of zk_fetch: one HTTPS request to the hub with a client of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/hub_trusted_roots.h"

namespace nimbra::app {

// The most body bytes (after gzip decoding) read from one response; the rest is left unread.
inline constexpr std::size_t MAX_HUB_BODY_BYTES = 64 * 1024 * 1024;

// A response with more header fields than this is refused as malformed.
inline constexpr int MAX_RESPONSE_HEADER_FIELDS = 100;

using HeaderMap = std::map<std::string, std::string>;

struct HubClientSettings {
  // The roots to trust, and nothing else; null means the built-in roots, which the first job
  // parses (never the thread that delivers the call).
  std::shared_ptr<const TrustedRoots> trusted_roots;
  std::chrono::seconds connect_limit{30};
  // A transfer that receives nothing for this long fails, so a hub that stops sending in the
  // middle of a response does not hold the job forever.
  std::chrono::seconds stall_limit{60};
  // For tests only: "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" entries that send requests for
  // HOST:PORT to another address, on every hop; the program leaves this empty.
  std::vector<std::string> connect_to;
};

// The built-in roots and the standard limits.
HubClientSettings default_hub_client_settings();

struct HubResponse {
  std::uint16_t status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // lower-case name, value; arrival order
  std::string body_base64;
};

struct HubFailure {
  std::string message;
};

using HubResult = std::variant<HubResponse, HubFailure>;

HubResult hub_request_job(std::string method, std::string url, std::optional<std::string> body,
                          std::optional<HeaderMap> headers, const HubClientSettings& settings);

}  // namespace nimbra::app
