// Which native commands the pages of a window may invoke.
//
// Framework commands are named "family.command" (for example "window.title", "opener.open_url");
// an application's own commands carry no family (for example "zk_fetch") and reach the
// application's command handler without a grant, from pages of the app origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::framework {

inline constexpr std::string_view kOpenUrlCommand = "opener.open_url";

// The commands one family of the framework (or a plugin) defines: its default set, which an
// application grants as a whole, and the further commands it only grants by name.
struct PermissionManifest {
  std::string family;
  std::vector<std::string> default_commands;
  std::vector<std::string> other_commands;
};

// The manifests of the framework's core families (app, event, image, menu, path, resources, tray,
// webview, window) and of the URL opener plugin.
std::vector<PermissionManifest> core_permission_manifests();
PermissionManifest opener_permission_manifest();

// One command allowed to the windows whose labels match the pattern, for pages of the app origin.
struct CommandGrant {
  std::string command;
  std::string window_pattern;
};

// Whole-URL patterns ("*" matches any run of characters, "/" included).
struct UrlScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionSet {
  std::vector<CommandGrant> grants;
  std::vector<std::string> denied_commands;
  UrlScope opener_scope;
};

// A framework command is one that names a family.
bool is_framework_command(std::string_view command);

// Window label and URL patterns: "*" any run of characters, "?" one character.
bool pattern_matches(std::string_view pattern, std::string_view text);

// Nothing when window `window_label`, showing a page of `origin`, may invoke `command`; otherwise
// the refusal text the page's invocation is rejected with.
std::optional<std::string> check_invocation(const PermissionSet& permissions, std::string_view window_label,
                                            std::string_view origin, std::string_view command);

// Whether the URL opener may open this URL: the URL, its scheme in lower case, matches an allow
// pattern of the scope and no deny pattern.
bool url_in_opener_scope(const UrlScope& scope, std::string_view url);

}  // namespace nimbra::framework
