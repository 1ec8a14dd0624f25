#include "framework/crash_recovery.h"

#include <webkit2/webkit2.h>

#include <optional>

#include "framework/message_dialog.h"

namespace nimbra::framework {
namespace {

using Clock = std::chrono::steady_clock;

struct CrashRecovery {
  std::string url;
  CrashMessage message;
  bool reloading = false;                      // loading the page again after an end
  std::optional<Clock::time_point> reloaded;  // when that load finished
};

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // ended on purpose by the program
  auto* recovery = static_cast<CrashRecovery*>(data);
  const bool again = recovery->reloading || (recovery->reloaded && Clock::now() - *recovery->reloaded < kCrashLoopTime);
  recovery->reloaded.reset();
  if (again) {
    recovery->reloading = false;
    show_error_message(GTK_WIDGET(view), recovery->message.title, recovery->message.text, recovery->message.details);
    return;
  }
  recovery->reloading = true;
  webkit_web_view_load_uri(view, recovery->url.c_str());
}

// The time counts from the moment the page has loaded again, however long the load took.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* recovery = static_cast<CrashRecovery*>(data);
  if (event != WEBKIT_LOAD_FINISHED || !recovery->reloading) return;
  recovery->reloading = false;
  recovery->reloaded = Clock::now();
}

}  // namespace

void attach_crash_recovery(WebKitWebView* view, std::string url, CrashMessage message) {
  auto* recovery = new CrashRecovery{std::move(url), std::move(message)};
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), recovery);
  g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), recovery,
                        +[](gpointer data, GClosure*) { delete static_cast<CrashRecovery*>(data); }, GConnectFlags(0));
}

}  // namespace nimbra::framework
