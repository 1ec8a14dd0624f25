// URLs as the framework hands them to navigation callbacks: parsed and in normal form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nimbra::framework {

struct ParsedUrl {
  std::string scheme;               // lower case
  std::optional<std::string> host;  // lower case; none for URLs without an authority
  std::string text;                 // the whole URL in normal form
};

// Parses an absolute URL the way a browser's URL parser normalises it: scheme and host in lower
// case, default ports dropped, an empty http(s) path written as "/". Nothing when it is no URL.
std::optional<ParsedUrl> parse_url(std::string_view text);

// "scheme://host[:port]" of an absolute URL; the empty text when it has none.
std::string origin_of(std::string_view url);

}  // namespace nimbra::framework
