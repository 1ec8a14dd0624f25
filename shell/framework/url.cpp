#include "framework/url.h"

#include <glib.h>

#include <memory>

namespace nimbra::framework {
namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

// Relaxed, like the addresses a browser accepts: a "%" without two hex digits stays as it is,
// white space around the address is dropped and spaces inside it are encoded.
constexpr auto kLenient = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE |
                                                 G_URI_FLAGS_PARSE_RELAXED);

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// The port as a browser writes it: none when it is the scheme's default.
int explicit_port(const std::string& scheme, int port) {
  static const std::pair<const char*, int> defaults[] = {{"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}};
  for (const auto& [name, number] : defaults) {
    if (scheme == name && port == number) return -1;
  }
  return port;
}

std::optional<ParsedUrl> from_guri(GUri* uri) {
  ParsedUrl parsed;
  parsed.scheme = ascii_lower(g_uri_get_scheme(uri));
  const char* host = g_uri_get_host(uri);
  if (host && *host) parsed.host = ascii_lower(host);
  const int port = explicit_port(parsed.scheme, g_uri_get_port(uri));
  // Rebuilt from the parts so that the host is written in lower case as well.
  const UriPtr normal(g_uri_build(G_URI_FLAGS_ENCODED, parsed.scheme.c_str(), g_uri_get_userinfo(uri),
                                  parsed.host ? parsed.host->c_str() : host, port, g_uri_get_path(uri),
                                  g_uri_get_query(uri), g_uri_get_fragment(uri)));
  char* whole = g_uri_to_string(normal.get());
  parsed.text = whole;
  g_free(whole);
  if (parsed.host) {
    const bool ipv6 = parsed.host->find(':') != std::string::npos;
    parsed.origin = parsed.scheme + "://" + (ipv6 ? "[" + *parsed.host + "]" : *parsed.host);
    if (port != -1) parsed.origin += ":" + std::to_string(port);
  }
  return parsed;
}

// For what even the relaxed parser refuses (a port out of range, say): the scheme, and the host
// read from the authority by hand. The text stays as given.
std::optional<ParsedUrl> by_hand(std::string_view text) {
  const char* scheme = g_uri_peek_scheme(std::string(text).c_str());  // interned, lower case
  if (!scheme) return std::nullopt;
  ParsedUrl parsed{.scheme = scheme, .host = std::nullopt, .text = std::string(text), .origin = {}};
  std::string_view rest = text.substr(text.find(':') + 1);
  if (!rest.starts_with("//")) return parsed;
  std::string_view authority = rest.substr(2, rest.find_first_of("/?#\\", 2) - 2);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
  } else {
    host = authority.substr(0, authority.find(':'));
  }
  if (!host.empty()) {
    parsed.host = ascii_lower(host);
    parsed.origin = parsed.scheme + "://" + ascii_lower(authority);
  }
  return parsed;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const UriPtr uri(g_uri_parse(std::string(text).c_str(), kLenient, nullptr));
  std::optional<ParsedUrl> parsed = uri ? from_guri(uri.get()) : by_hand(text);
  // Web addresses always name a host; one whose host cannot be read cannot be judged.
  if (parsed && (parsed->scheme == "http" || parsed->scheme == "https") && !parsed->host) return std::nullopt;
  return parsed;
}

std::string origin_of(std::string_view url) {
  const std::optional<ParsedUrl> parsed = parse_url(url);
  return parsed ? parsed->origin : std::string();
}

}  // namespace nimbra::framework
