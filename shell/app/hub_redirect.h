// How a request changes when the hub job follows a redirect: the rules of browsers' fetch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nimbra::app {

// At most this many redirects are followed for one request.
inline constexpr int MAX_HUB_REDIRECTS = 5;

// 301, 302, 303, 307 and 308 redirect when they carry a location; any other status is final.
bool is_redirect_status(long status);

// Changes method and body for the next hop: 303 turns every method but HEAD into GET without a
// body; 301 and 302 turn POST into GET without a body; otherwise both stay. Returns true when
// the request became a GET without a body, so that the headers describing a body go too.
bool redirect_request(long status, std::string& method, std::optional<std::string>& body);

// Headers that describe a request body (lower-case name).
bool describes_body(std::string_view lower_name);

// Headers that carry the caller's credentials, which stay with the origin the caller named.
bool carries_credentials(std::string_view lower_name);

// "scheme://host:port" of an absolute URL in lower case, the scheme's port filled in; empty when
// the URL cannot be parsed.
std::string url_origin(const std::string& url);

}  // namespace nimbra::app
