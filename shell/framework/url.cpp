#include "framework/url.h"

#include <glib.h>

#include <memory>

namespace nimbra::framework {
namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

UriPtr parse(std::string_view text) {
  const std::string copy(text);
  return UriPtr(g_uri_parse(copy.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr));
}

std::string ascii_lower(const char* text) {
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

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const UriPtr uri = parse(text);
  if (!uri) return std::nullopt;
  ParsedUrl parsed;
  parsed.scheme = ascii_lower(g_uri_get_scheme(uri.get()));
  const char* host = g_uri_get_host(uri.get());
  if (host && *host) parsed.host = ascii_lower(host);
  // Rebuilt from the parts so that the host is written in lower case as well.
  const UriPtr normal(g_uri_build(G_URI_FLAGS_ENCODED, parsed.scheme.c_str(), g_uri_get_userinfo(uri.get()),
                                  parsed.host ? parsed.host->c_str() : host,
                                  explicit_port(parsed.scheme, g_uri_get_port(uri.get())),
                                  g_uri_get_path(uri.get()), g_uri_get_query(uri.get()),
                                  g_uri_get_fragment(uri.get())));
  char* whole = g_uri_to_string(normal.get());
  parsed.text = whole;
  g_free(whole);
  return parsed;
}

std::string origin_of(std::string_view url) {
  const std::optional<ParsedUrl> parsed = parse_url(url);
  if (!parsed || !parsed->host) return {};
  const UriPtr uri = parse(parsed->text);
  const bool ipv6 = parsed->host->find(':') != std::string::npos;
  std::string origin = parsed->scheme + "://" + (ipv6 ? "[" + *parsed->host + "]" : *parsed->host);
  const int port = explicit_port(parsed->scheme, g_uri_get_port(uri.get()));
  if (port != -1) origin += ":" + std::to_string(port);
  return origin;
}

}  // namespace nimbra::framework
