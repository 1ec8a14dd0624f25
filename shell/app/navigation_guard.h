// Keeps the main window on the app's own content and app-local addresses: web addresses on any
// other host open in the desktop's default browser instead.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/application.h"
#include "framework/url.h"

namespace nimbra::app {

// "localhost", or a longer host whose last 10 bytes are ".localhost" (byte for byte).
bool is_app_local_host(std::string_view host);

// Hands a URL to the desktop's default handler; its outcome is not looked at.
using OpenInBrowser = std::function<void(const std::string& url)>;

// True lets the navigation proceed; false cancels it, after an http or https address on a host
// that is not app-local has gone to `open_in_browser`.
bool navigation_guard(const framework::ParsedUrl& url, const OpenInBrowser& open_in_browser);

// The guard of the main window: holds its own handle to the running application, through which
// it reaches the URL opener.
struct NavigationGuard {
  framework::AppHandle app;
  bool operator()(const framework::ParsedUrl& url) const;
};

// One-shot entry: asks the guard, then releases it together with its application handle.
bool navigation_guard_entry(NavigationGuard guard, const framework::ParsedUrl& url);

}  // namespace nimbra::app
