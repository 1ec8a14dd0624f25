// The application context: everything the shell is configured with, gathered once at start-up
// on a thread of its own and handed to the framework.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/window_icon.h"
#include "framework/assets.h"
#include "framework/fatal_stop.h"
#include "framework/permissions.h"

namespace nimbra::app {

// The compiled-in tables made by the build.
extern const framework::AssetTableDescriptor embedded_page_assets;
extern const framework::AssetTableDescriptor embedded_icon_files;

inline constexpr std::string_view kProductName = "Nimbra LUT Generator";
// The project version of the build (CMake's project version).
inline constexpr std::string_view kVersion = NIMBRA_VERSION;
inline constexpr std::string_view kMakerName = "CADRELLE";
inline constexpr std::string_view kIdentifier = "org.example.cadrelle.nimbra-lut-generator";
inline constexpr std::string_view kCopyright = "\u00A9 2026 CADRELLE. Alle Rechte vorbehalten.";
inline constexpr std::size_t kContextThreadStack = 0x800000;

struct SecuritySettings {
  std::optional<std::string> content_security_policy;              // none
  std::vector<std::pair<std::string, std::string>> extra_headers;  // none
  std::vector<std::string> asset_protocol_scope;                   // no local file is served
};

struct Configuration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  std::vector<std::string> windows;  // none: the setup step creates window "main" in code
  SecuritySettings security;
  bool global_script_api = false;
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
  bool operator==(const SemanticVersion&) const = default;
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]" without leading zeros; nothing for anything else.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

enum class InvocationPattern { plain, isolation };

struct AppContext {
  Configuration config;
  std::unique_ptr<framework::Assets> assets;
  std::optional<RgbaImage> default_window_icon;
  // What the desktop gets to choose from: the default window icon, then our icon at every other
  // embedded size, so that docks and window switchers need not scale the small one up.
  std::vector<RgbaImage> window_icons;
  PackageInfo package_info;
  std::vector<framework::PermissionManifest> permission_manifests;
  InvocationPattern invocation_pattern = InvocationPattern::plain;
  framework::PermissionSet permissions;
  std::vector<std::string> global_api_scripts;  // none
};

// Assembles the context; every value is a constant of the build. Runs on the context thread.
AppContext build_app_context(const framework::AssetTableDescriptor& table);
AppContext build_app_context(const framework::AssetTableDescriptor& table, const IconSystem& icons);

// Runs `task` on a new thread with an 8 MiB stack and waits for it. A thread that cannot be made,
// or a failure that escapes the task, stops the process.
void run_on_context_thread(const std::function<void()>& task);

// `build_app_context` on the context thread; the context comes back through the join.
AppContext build_app_context_on_context_thread(const framework::AssetTableDescriptor& table);

using framework::fatal_stop;

}  // namespace nimbra::app
