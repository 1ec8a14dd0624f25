/*
 * Serves the zk_fetch command: reads its arguments from the call's JSON payload, refuses any URL
 * that does not begin with the hub prefix, then runs the request as a blocking job and answers
 * with the response as JSON text. The reading helpers throw ArgumentError, which
 * read_zk_fetch_args turns back into the error text, so the first failing key in the order url,
 * method, body, headers is the one reported. Each early return and the job's completion answers
 * the resolver once.
 */
#include "app/zk_fetch.h"

#include <utility>

namespace nimbra::app {
namespace {

using nlohmann::json;

// Builds the common prefix of every argument error; for key "url" and detail "x" it gives "invalid
// args `url` for command `zk_fetch`: x".
std::string argument_error(std::string_view key, std::string_view detail) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(ZK_FETCH) + "`: " + std::string(detail);
}

// The kind (and value) of a JSON value, as a type-mismatch text names it.
std::string describe(const json& value) {
  // Scalars are named with their dumped value and strings keep their JSON quotes; arrays and
  // objects are named without contents, and any other JSON type falls to the default.
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "byte array";
  }
}

std::string type_mismatch(const json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

// Thrown only inside this file and caught in read_zk_fetch_args, so it never leaves the public
// functions.
struct ArgumentError {
  std::string text;
};

// A member of the payload; nullptr when it is absent.
const json* member(const framework::Payload& payload, std::string_view key) {
  const auto* value = std::get_if<json>(&payload);
  // A bytes payload throws here, before the JSON value is used; a JSON payload that is not an
  // object has no members, so every key reads as absent.
  if (std::holds_alternative<framework::RawBytes>(payload))
    throw ArgumentError{argument_error(key, "command " + std::string(ZK_FETCH) + " expected a value for key " +
                                                std::string(key) + " but the IPC call used a bytes payload")};
  if (!value->is_object()) return nullptr;
  const auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

std::string required_text(const framework::Payload& payload, std::string_view key) {
  const json* value = member(payload, key);
  // An absent key, including one in a non-object payload, is reported as missing; a JSON null
  // counts as present and fails the string check instead.
  if (!value)
    throw ArgumentError{argument_error(key, "command " + std::string(ZK_FETCH) + " missing required key " + std::string(key))};
  if (!value->is_string()) throw ArgumentError{argument_error(key, type_mismatch(*value, "a string"))};
  return value->get<std::string>();
}

std::optional<std::string> optional_text(const framework::Payload& payload, std::string_view key) {
  const json* value = member(payload, key);
  // Unlike required_text, an explicit null is treated the same as an absent key.
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) throw ArgumentError{argument_error(key, type_mismatch(*value, "a string"))};
  return value->get<std::string>();
}

std::optional<HeaderMap> optional_text_map(const framework::Payload& payload, std::string_view key) {
  const json* value = member(payload, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_object()) throw ArgumentError{argument_error(key, type_mismatch(*value, "a map"))};
  HeaderMap map;
  // Every member must be a string; the first one that is not aborts the whole map with an error
  // naming the outer key, not the member.
  for (const auto& [name, text] : value->items()) {
    if (!text.is_string()) throw ArgumentError{argument_error(key, type_mismatch(text, "a string"))};
    map.emplace(name, text.get<std::string>());
  }
  return map;
}

}  // namespace

HubSettings default_hub_settings() { return HubSettings{HUB_PREFIX, default_hub_client_settings()}; }

std::variant<ZkFetchArgs, std::string> read_zk_fetch_args(const framework::Payload& payload) {
  try {
    ZkFetchArgs args;
    // The order decides the error text: a payload lacking both url and method reports url.
    args.url = required_text(payload, "url");
    args.method = required_text(payload, "method");
    args.body = optional_text(payload, "body");
    args.headers = optional_text_map(payload, "headers");
    return args;
  } catch (ArgumentError& error) {
    return std::move(error.text);
  }
}

bool passes_origin_test(std::string_view url, std::string_view prefix) {
  // Byte for byte and case-sensitive; the URL is deliberately not parsed or normalised.
  return url.starts_with(prefix);
}

std::string zk_fetch_reply_json(HubResponse response) {
  // ordered_json keeps the headers in the order the response yields them, and the three members
  // come out as status, headers, body.
  nlohmann::ordered_json headers = nlohmann::ordered_json::object();
  for (auto& [name, value] : response.headers) headers[name] = std::move(value);
  // The Base64 alphabet needs no escaping, so the body is written straight into the text
  // instead of going through the JSON writer a second time.
  std::string text = R"({"status":)" + std::to_string(response.status) + R"(,"headers":)" + headers.dump() + R"(,"body":")";
  // For status 200 and no headers the text reads {"status":200,"headers":{},"body":"…"} with the
  // Base64 text between the final quotes.
  text.reserve(text.size() + response.body_base64.size() + 2);
  text += response.body_base64;
  text += "\"}";
  return text;
}

void zk_fetch(framework::Invocation invocation, const HubSettings& settings, framework::AsyncRuntime& runtime) {
  auto args = read_zk_fetch_args(invocation.payload);
  // Argument errors reject before the origin check, so a malformed call never reaches the network.
  if (auto* error = std::get_if<std::string>(&args)) {
    std::move(invocation.resolver).reject(std::move(*error));
    return;
  }
  auto& request = std::get<ZkFetchArgs>(args);
  if (!passes_origin_test(request.url, settings.prefix)) {
    // A URL outside the hub prefix is refused with a fixed text and no request is made.
    std::move(invocation.resolver).reject("nicht erlaubt");
    return;
  }

  // The request is moved into the job and the client settings copied, so the job needs neither
  // settings nor invocation after zk_fetch returns; the resolver moves into the completion, which
  // answers exactly once.
  runtime.spawn_blocking(
      [request = std::move(request), client = settings.client]() mutable {
        return hub_request_job(std::move(request.method), std::move(request.url), std::move(request.body),
                               std::move(request.headers), client);
      },
      [resolver = std::move(invocation.resolver)](framework::JobOutcome<HubResult> outcome) mutable {
        // Two failure layers: JobFailure when the job itself did not produce a result, HubFailure
        // when the request ran but failed; both reject with their message.
        if (auto* failure = std::get_if<framework::JobFailure>(&outcome)) {
          std::move(resolver).reject(std::move(failure->message));
          return;
        }
        auto& result = std::get<HubResult>(outcome);
        if (auto* failure = std::get_if<HubFailure>(&result)) {
          std::move(resolver).reject(std::move(failure->message));
          return;
        }
        std::move(resolver).resolve_json_text(zk_fetch_reply_json(std::move(std::get<HubResponse>(result))));
      });
}

}  // namespace nimbra::app
