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
  std::string origin;               // "scheme://host[:port]"; empty without a host
};

// Reads an absolute URL leniently, as a browser does: a stray "%", a space or an upper-case
// scheme does not stop it. Scheme and host come out in lower case, default ports dropped, an
// empty http(s) path written as "/". Nothing when the address has no scheme at all, or when it
// is an http(s) address whose host cannot be told: such an address cannot be judged.
std::optional<ParsedUrl> parse_url(std::string_view text);

// "scheme://host[:port]" of an absolute URL; the empty text when it has none.
std::string origin_of(std::string_view url);

}  // namespace nimbra::framework
