/*
 * Holds the framework's command catalogue and the checks run before a page's command is dispatched
 * or a URL is opened. check_invocation first requires the app origin and lets commands without a
 * family through. Otherwise it needs a grant for the exact command whose window pattern matches,
 * and no entry on the deny list. url_in_opener_scope lowers the scheme, then needs some allow
 * pattern and no deny pattern to match the whole URL. Both rest on pattern_matches, a glob matcher
 * for "*" and "?".
 */
#include "framework/permissions.h"

#include <algorithm>

#include "framework/assets.h"

namespace nimbra::framework {
namespace {

// Lowers ASCII only, independent of the locale, which covers every character a scheme may contain.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_scheme_char(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return first ? letter : letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The URL with its scheme in lower case, as a URL parser gives it; nothing without a scheme.
std::optional<std::string> with_lower_scheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  // A colon at position 0 means an empty scheme, which is refused.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string normal(url);
  for (std::size_t i = 0; i < colon; ++i) {
    // Every character before the first colon must fit the scheme grammar. For example, in
    // "/tmp/a:b" the leading '/' fails, so a plain path containing a colon is refused rather than
    // read as having a scheme.
    if (!is_scheme_char(normal[i], i == 0)) return std::nullopt;
    normal[i] = lower(normal[i]);
  }
  return normal;
}

}  // namespace

// Each entry lists the family, its default commands, then the commands granted only by name. So
// window.create or app.show is not granted along with a family's defaults.
std::vector<PermissionManifest> core_permission_manifests() {
  return {
      {"app",
       {"app.name", "app.version", "app.identifier", "app.framework_version", "app.bundle_type",
        "app.supports_multiple_windows", "app.register_listener", "app.remove_listener"},
       {"app.show", "app.hide", "app.set_theme"}},
      {"event", {"event.emit", "event.emit_to", "event.listen", "event.unlisten"}, {}},
      {"image", {"image.new", "image.from_bytes", "image.from_path", "image.rgba", "image.size"}, {}},
      {"menu",
       {"menu.new",
        "menu.create_default",
        "menu.get",
        "menu.append",
        "menu.prepend",
        "menu.insert",
        "menu.remove",
        "menu.remove_at",
        "menu.items",
        "menu.popup",
        "menu.text",
        "menu.set_text",
        "menu.is_enabled",
        "menu.set_enabled",
        "menu.is_checked",
        "menu.set_checked",
        "menu.set_icon",
        "menu.set_accelerator",
        "menu.set_as_app_menu",
        "menu.set_as_window_menu",
        "menu.set_as_help_menu",
        "menu.set_as_windows_menu"},
       {}},
      {"path",
       {"path.resolve_directory", "path.resolve", "path.normalize", "path.join", "path.basename",
        "path.dirname", "path.extname", "path.is_absolute"},
       {}},
      {"resources", {"resources.close"}, {}},
      {"tray",
       {"tray.new", "tray.get_by_id", "tray.list", "tray.remove_by_id", "tray.set_icon",
        "tray.set_icon_as_template", "tray.set_menu", "tray.set_show_menu_on_left_click",
        "tray.set_temp_dir_path", "tray.set_title", "tray.set_tooltip", "tray.set_visible"},
       {}},
      {"webview",
       {"webview.list", "webview.position", "webview.size", "webview.toggle_devtools"},
       {"webview.create", "webview.set_focus", "webview.set_size", "webview.set_position", "webview.close",
        "webview.print"}},
      {"window",
       {"window.title",
        "window.theme",
        "window.scale_factor",
        "window.inner_position",
        "window.outer_position",
        "window.inner_size",
        "window.outer_size",
        "window.cursor_position",
        "window.current_monitor",
        "window.primary_monitor",
        "window.available_monitors",
        "window.monitor_from_point",
        "window.is_always_on_top",
        "window.is_closable",
        "window.is_decorated",
        "window.is_enabled",
        "window.is_focused",
        "window.is_fullscreen",
        "window.is_maximizable",
        "window.is_maximized",
        "window.is_minimizable",
        "window.is_minimized",
        "window.is_resizable",
        "window.is_visible",
        "window.activity_name",
        "window.scene_name",
        "window.list",
        "window.internal_toggle_maximize"},
       {"window.create", "window.close", "window.destroy", "window.hide", "window.show", "window.minimize",
        "window.maximize", "window.unmaximize", "window.set_title", "window.set_size", "window.set_position",
        "window.set_fullscreen", "window.set_focus", "window.set_always_on_top", "window.set_decorations",
        "window.set_icon", "window.start_dragging"}},
  };
}

PermissionManifest opener_permission_manifest() {
  return {"opener", {"opener.open_url", "opener.reveal_item_in_dir"}, {"opener.open_path"}};
}

// Any dot counts: "a.b.c" is a framework command, while "zk_fetch" is not.
bool is_framework_command(std::string_view command) { return command.find('.') != std::string_view::npos; }

// Glob matching with one backtrack point. star holds the position of the last '*' seen, and resume
// holds the text position it stood at. On a mismatch, that star swallows one more character and
// matching restarts after it. Tracing "a*c" against "abc": 'a' matches, the star is recorded at
// text 1, and 'c' fails on 'b'. The star then takes 'b', 'c' matches 'c', and the result is true.
bool pattern_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // '?' consumes exactly one character, so "w?" matches "w1" but not "w".
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<std::string> check_invocation(const PermissionSet& permissions, std::string_view window_label,
                                            std::string_view origin, std::string_view command) {
  const std::string name(command);
  // Origin is checked before the kind of command, so even application commands are refused to
  // pages of other origins.
  if (origin != kAppOrigin) {
    return "command " + name + " refused: pages of " + std::string(origin) +
           " may not invoke native commands";
  }
  if (!is_framework_command(command)) return std::nullopt;
  // A deny entry wins over any grant: a command that is both granted and denied is refused.
  const bool denied = std::find(permissions.denied_commands.begin(), permissions.denied_commands.end(),
                                command) != permissions.denied_commands.end();
  const bool granted =
      std::any_of(permissions.grants.begin(), permissions.grants.end(), [&](const CommandGrant& grant) {
        // A grant names one exact command; its window pattern is matched against the calling
        // window's label, so pattern "*" covers every window.
        return grant.command == command && pattern_matches(grant.window_pattern, window_label);
      });
  if (granted && !denied) return std::nullopt;
  return "command " + name + " not allowed for window " + std::string(window_label) +
         " by the permission set";
}

bool url_in_opener_scope(const UrlScope& scope, std::string_view url) {
  const std::optional<std::string> normal = with_lower_scheme(url);
  if (!normal) return false;
  auto matches = [&](const std::string& pattern) { return pattern_matches(pattern, *normal); };
  // An empty allow list refuses every URL, whatever the deny list holds.
  return std::any_of(scope.allow.begin(), scope.allow.end(), matches) &&
         std::none_of(scope.deny.begin(), scope.deny.end(), matches);
}

}  // namespace nimbra::framework
