// A web view whose web process ends unasked (killed, a crash, out of memory) loads its page again:
// the page's state went with the process, and a dead page would leave a frozen window. When the
// reloaded page ends again within a short time, a message over the window says so instead of
// reloading in a loop.
#pragma once

#include <chrono>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace nimbra::framework {

struct CrashMessage {
  std::string title;
  std::string text;
  std::string details;
};

// An end while the page loads again, or within this time after it has loaded, counts as a loop.
inline constexpr std::chrono::seconds kCrashLoopTime{15};

void attach_crash_recovery(WebKitWebView* view, std::string url, CrashMessage message);

}  // namespace nimbra::framework
