/*
 * Opens URLs with the desktop's default handler and serves the open-URL command. The injected
 * click script sends qualifying link clicks through the bridge's invoke to that command; handle
 * checks the arguments and the permission set's opener scope before calling the stored open
 * operation, then answers through the invocation's resolver.
 */
#include "framework/url_opener.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <gio/gio.h>

#include "framework/permissions.h"

namespace nimbra::framework {
namespace {

// Ignores clicks whose default action a page handler already prevented, so that a link routed
// by the page's own script opens once.
constexpr const char* kClickScript = R"js((() => {
  'use strict';
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || !(e.target instanceof Element)) return;
    const link = e.target.closest('a[href]');
    if (!link) return;
    const target = (link.getAttribute('target') || '').toLowerCase();
    const newWindow = target !== '' && target !== '_self' && target !== '_parent' && target !== '_top';
    if (!newWindow && !e.ctrlKey && !e.shiftKey) return;
    const bridge = window.__NIMBRA_BRIDGE__;
    if (!bridge || !/^(https?|mailto|tel):/i.test(link.href)) return;
    e.preventDefault();
    bridge.invoke('opener.open_url', { url: link.href }).catch(() => {});
  });
})();
)js";

}  // namespace

void LaunchContextUnref::operator()(GdkAppLaunchContext* context) const { g_object_unref(context); }

LaunchContext desktop_launch_context() {
  GdkDisplay* display = gdk_display_get_default();
  // Without a display the context is null, and the default handler is then launched without one.
  if (!display) return LaunchContext(nullptr);
  // A new reference, released by LaunchContextUnref when the LaunchContext goes out of scope.
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(display);
  // The time of the user's last input in our windows: the desktop then lets the launched program
  // take the focus (startup notification), as it does for a program started by that input.
  guint32 time = gtk_get_current_event_time();
#ifdef GDK_WINDOWING_X11
  // Outside event handling GTK gives GDK_CURRENT_TIME, so on X11 the display's last user time is
  // used instead.
  if (time == GDK_CURRENT_TIME && GDK_IS_X11_DISPLAY(display)) time = gdk_x11_display_get_user_time(display);
#endif
  gdk_app_launch_context_set_timestamp(context, time);
  return LaunchContext(context);
}

std::optional<std::string> open_with_default_handler(const std::string& url) {
  GError* error = nullptr;
  const LaunchContext context = desktop_launch_context();
  if (g_app_info_launch_default_for_uri(url.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), &error)) return std::nullopt;
  // A failure without a GError is reported as "no handler".
  std::string reason = error ? error->message : "no handler";
  g_clear_error(&error);
  return reason;
}

std::vector<std::string> UrlOpener::page_scripts() const { return {kClickScript}; }

bool UrlOpener::handle(Invocation& invocation, Application& app) {
  // False leaves the command to others; every other path answers the resolver and returns true.
  if (invocation.command != kOpenUrlCommand) return false;
  const auto* args = std::get_if<nlohmann::json>(&invocation.payload);
  // E.g. {"url": 5} or a missing url is rejected before the scope is consulted.
  if (!args || !args->is_object() || !args->contains("url") || !(*args)["url"].is_string()) {
    std::move(invocation.resolver).reject("invalid args `url` for command `open_url`: a text is required");
    return true;
  }
  const std::string url = (*args)["url"].get<std::string>();
  // The scope is checked before anything is launched, and the refused URL is named in the
  // rejection.
  if (!url_in_opener_scope(app.context().permissions.opener_scope, url)) {
    std::move(invocation.resolver).reject("URL not allowed by the opener scope: " + url);
    return true;
  }
  if (std::optional<std::string> error = open_(url)) {
    std::move(invocation.resolver).reject("cannot open " + url + ": " + *error);
  } else {
    // Success resolves with JSON null.
    std::move(invocation.resolver).resolve_json_text("null");
  }
  return true;
}

}  // namespace nimbra::framework
