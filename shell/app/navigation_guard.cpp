/*
 * Decides whether the main window may follow a URL; the struct binds that pure decision to the
 * running application's URL opener.
 */
#include "app/navigation_guard.h"

#include <string_view>

#include "framework/assets.h"
#include "framework/url_opener.h"

namespace nimbra::app {
namespace {

constexpr std::string_view kAlwaysAllowedSchemes[] = {framework::kAppScheme, "asset", "about", "blob", "data"};

}  // namespace

bool is_app_local_host(std::string_view host) {
  return host == "localhost" || (host.size() > 9 && host.ends_with(".localhost"));
}

// Order matters: listed schemes pass even with a host, and host-less URLs pass. Only http or https
// on a non-local host is handed off and cancelled, so an ftp URL with a host proceeds.
bool navigation_guard(const framework::ParsedUrl& url, const OpenInBrowser& open_in_browser) {
  for (std::string_view scheme : kAlwaysAllowedSchemes) {
    if (url.scheme == scheme) return true;
  }
  if (!url.host) return true;
  if (is_app_local_host(*url.host)) return true;
  if (url.scheme == "http" || url.scheme == "https") {
    open_in_browser(url.text);
    return false;
  }
  return true;
}

bool NavigationGuard::operator()(const framework::ParsedUrl& url) const {
  // Without an app handle or UrlOpener plugin, the address is dropped, yet navigation is still
  // cancelled.
  return navigation_guard(url, [this](const std::string& address) {
    if (const auto* opener = app ? app->plugin<framework::UrlOpener>() : nullptr) opener->open(address);
  });
}

bool navigation_guard_entry(NavigationGuard guard, const framework::ParsedUrl& url) { return guard(url); }

}  // namespace nimbra::app
