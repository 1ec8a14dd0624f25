/*
 * Applies fetch's redirect rules for the hub job: which statuses redirect, how method and body
 * change for the next hop, which caller headers are dropped, and the origin that tells whether a
 * hop left the caller's origin.
 */
#include "app/hub_redirect.h"

#include <memory>

#include <curl/curl.h>
#include <glib.h>

namespace nimbra::app {

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool redirect_request(long status, std::string& method, std::optional<std::string>& body) {
  // With 303 every method but HEAD becomes GET; a 302 to PUT keeps PUT and its body; 307 and 308
  // keep everything.
  const bool to_get = (status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST");
  if (!to_get) return false;
  method = "GET";
  body.reset();
  return true;
}

bool describes_body(std::string_view lower_name) {
  return lower_name == "content-type" || lower_name == "content-encoding" || lower_name == "content-language" ||
         lower_name == "content-location";
}

bool carries_credentials(std::string_view lower_name) {
  return lower_name == "authorization" || lower_name == "cookie";
}

std::string url_origin(const std::string& url) {
  struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
  };
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  std::string origin;
  for (const auto [part, separator] : {std::pair{CURLUPART_SCHEME, "://"}, {CURLUPART_HOST, ":"}, {CURLUPART_PORT, ""}}) {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return {};
    origin += text;
    origin += separator;
    curl_free(text);
  }
  // Only ASCII letters are lowered, which is all the comparison of origins needs.
  char* lower = g_ascii_strdown(origin.c_str(), -1);
  origin = lower;
  g_free(lower);
  return origin;
}

}  // namespace nimbra::app
